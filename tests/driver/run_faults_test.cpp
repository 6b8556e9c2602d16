// The program under faults: a run killed in the middle of the solver, a
// second run of the same model while the first still holds its files, and
// an output directory that cannot be written. Each case runs the real
// `zarnel run` in a temporary working directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zarnel {
namespace {

using testing::Crlf;
using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::TempDir;

constexpr int kGroups = 62;  // 60 chain compartments, feces and urine
constexpr std::size_t kActRowLength = 20 + 11 * kGroups;
constexpr int kReportTimes = 170;

// A chain of 60 compartments c01 -> c02 -> ... -> c60 with a branch of each
// into feces and of the last into urine; every group is one column.
std::string ChainModel() {
  std::string text = "A chain of sixty compartments\nTHALF 11012\nCOMPARTMENTS\nc01 1\n";
  for (int i = 2; i <= 60; ++i)
    text += "c" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
  text += "END LIST\nTRANSFERS\n";
  for (int i = 1; i < 60; ++i) {
    const std::string from = "c" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    const std::string to = "c" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    text += from + "->" + to + " 0.5\n" + from + "->feces 0.01\n";
  }
  text += "c60->urine 0.001\nEOF\n";
  return Crlf(text);
}

// Report times (days) for steps of 0.01 day: the first `dense` of the 170
// times two steps apart, the others spread evenly up to 9000 days, close to
// the end of the million steps.
std::vector<double> ReportTimes(int dense) {
  std::vector<double> times;
  for (int k = 1; k <= dense; ++k) times.push_back(0.02 * k);
  const double from = 0.02 * dense;
  for (int k = 1; k <= kReportTimes - dense; ++k)
    times.push_back(from + (9000 - from) * k / (kReportTimes - dense));
  return times;
}

// Standard error without the accuracy warnings of the self-check: the deep
// end of the chain is far below the step size's reach, which is not what
// these cases are about.
std::string WithoutWarnings(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    if (line.rfind("zarnel: warning: ", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

// A working directory with the chain model as CHAIN, steps of 0.01 day and
// the given report times.
void WriteWorkingDirectory(const TempDir& dir, const std::vector<double>& report_times) {
  std::string times = "START\n";
  for (double t : report_times) times += std::to_string(t) + "\n";
  dir.Write("writim.dat", Crlf(times + "END\n"));
  dir.Write("timin.dat", Crlf("0.01, 0.01, 0.01, 0.01, 0.01\n0, 0, 0, 0\n"));
  dir.Write("input/chain.inp", ChainModel());
}

// The program started with `args` (after the program name); its standard
// output and error go to the given files.
pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  std::vector<std::string> all = {ZARNEL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // SIGINT and SIGTERM as a shell gives them to a program it starts, even
  // when the tests run with them ignored (in the background).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
  return rc == 0 ? pid : -1;
}

// Waits for the program; its exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Runs the program to its end.
ProgramResult RunZarnel(const std::vector<std::string>& args) {
  return RunProgram(ZARNEL_BINARY, args);
}

off_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Whether the process has ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// A file descriptor closed at the end of its scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Waits until the file holds at least `bytes` bytes, or the process has
// ended; true in the first case. Woken by the file's changes (inotify on its
// folder, and on the folder above until the file's folder is made) and by
// the process's end (a pidfd), it looks at the size only when either comes.
bool WaitForSize(pid_t pid, const std::string& path, off_t bytes) {
  const std::filesystem::path file(path);
  const std::string folder = file.parent_path().string();
  const Descriptor changes{inotify_init1(IN_CLOEXEC)};
  const Descriptor ended{static_cast<int>(syscall(SYS_pidfd_open, pid, 0))};
  if (changes.fd < 0) ADD_FAILURE() << "no inotify";
  inotify_add_watch(changes.fd, file.parent_path().parent_path().c_str(), IN_CREATE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // Once the folder exists (again the same watch when it is there already).
    inotify_add_watch(changes.fd, folder.c_str(), IN_CREATE | IN_MODIFY);
    if (FileSize(path) >= bytes) return true;
    if (ended.fd < 0 && Ended(pid)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Without a pidfd (an old kernel) the end is looked for every 10 ms.
    pollfd watched[2] = {{changes.fd, POLLIN, 0}, {ended.fd, POLLIN, 0}};
    const int timeout = ended.fd < 0 ? 10 : static_cast<int>(left.count());
    if (poll(watched, 2, timeout) < 0 && errno != EINTR) return false;
    if (watched[1].revents & POLLIN) return FileSize(path) >= bytes;
    if (watched[0].revents & POLLIN) {
      char buffer[4096];
      [[maybe_unused]] const ssize_t drained = read(changes.fd, buffer, sizeof buffer);
    }
  }
}

// The names in the folder `folder` that begin with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// Waits until a file whose name begins with `prefix` has been made in
// `folder` (inotify), or the process has ended (a pidfd); true in the
// first case.
bool WaitForFileNamed(pid_t pid, const std::string& folder, const std::string& prefix) {
  const Descriptor changes{inotify_init1(IN_CLOEXEC)};
  const Descriptor ended{static_cast<int>(syscall(SYS_pidfd_open, pid, 0))};
  if (changes.fd < 0) ADD_FAILURE() << "no inotify";
  inotify_add_watch(changes.fd, folder.c_str(), IN_CREATE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (!NamesStartingWith(folder, prefix).empty()) return true;
    if (ended.fd < 0 && Ended(pid)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched[2] = {{changes.fd, POLLIN, 0}, {ended.fd, POLLIN, 0}};
    const int timeout = ended.fd < 0 ? 10 : static_cast<int>(left.count());
    if (poll(watched, 2, timeout) < 0 && errno != EINTR) return false;
    if (watched[0].revents & POLLIN) {
      char buffer[4096];
      [[maybe_unused]] const ssize_t drained = read(changes.fd, buffer, sizeof buffer);
    } else if (watched[1].revents & POLLIN) {
      return !NamesStartingWith(folder, prefix).empty();
    }
  }
}

// The lines of a file, each ended by CR LF, and what follows the last CR LF
// (empty when the file ends with a whole line).
struct FileLines {
  std::vector<std::string> lines;
  std::string rest;
};
FileLines SplitLines(const std::string& bytes) {
  FileLines result;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      result.rest = bytes.substr(start);
      break;
    }
    result.lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return result;
}

// Whether a killed run's file ends as the program can guarantee: with a
// whole line, or else inside the line that was being written when the kill
// came. The program writes each line with one write(2); Linux copies a
// write into the file a page at a time and stops between two pages when a
// SIGKILL is pending, so a line that spans a page boundary of the file can
// be cut there, and only there. `next` is the line that was being written.
::testing::AssertionResult EndsWithinTheGuarantee(const std::string& bytes, const FileLines& split,
                                                  const std::string& next) {
  if (split.rest.empty()) return ::testing::AssertionSuccess();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (bytes.size() % page == 0 && (next + "\r\n").rfind(split.rest, 0) == 0)
    return ::testing::AssertionSuccess() << "cut at a page boundary by the kernel";
  return ::testing::AssertionFailure() << "the file ends in a partial line after " << bytes.size()
                                       << " bytes: \"" << split.rest << "\"";
}

// True when `part` is the first part.lines.size() lines of `whole`.
bool IsLinePrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  if (part.size() > whole.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != whole[i]) return false;
  }
  return true;
}

// A run's log without its last line, the only one that depends on the
// clock ("Computational time (100s) = ... ms.").
std::vector<std::string> LogWithoutTiming(const std::string& bytes) {
  std::vector<std::string> lines = SplitLines(bytes).lines;
  if (!lines.empty() && lines.back().rfind("Computational time", 0) == 0) lines.pop_back();
  return lines;
}

const char* const kResultExtensions[] = {".act", ".u50", ".ext"};

TEST(RunFaults, KilledRunLeavesWholeLinesAndEveryRowWrittenBeforeTheKill) {
  // Rows come two steps apart at first, so that a kill often lands while a
  // row is being written; the long tail of the run keeps a kill that comes
  // late inside the solver all the same.
  constexpr int kDense = 120;
  // The complete run, for comparison: the three result files of a killed
  // run must be line-for-line beginnings of these.
  TempDir reference;
  WriteWorkingDirectory(reference, ReportTimes(kDense));
  ASSERT_EQ(RunZarnel({"run", "-C", reference.Path(), "chain", "--quiet"}).status, 0);
  std::vector<std::string> full[3];
  for (int f = 0; f < 3; ++f) {
    full[f] =
        SplitLines(ReadFileBytes(reference / ("output/CHAIN" + std::string(kResultExtensions[f]))))
            .lines;
    ASSERT_EQ(full[f].size(), 2u + 1 + kReportTimes) << kResultExtensions[f];
  }
  ASSERT_EQ(full[0][2].size(), kActRowLength);
  const std::vector<std::string> full_log =
      LogWithoutTiming(ReadFileBytes(reference / "output/CHAIN.log"));

  // Kills at points spread over the dense rows: as soon as the .act file
  // has reached the row, while the run goes on writing.
  // Many kills, since any one of them lands between two writes of a line
  // (if a line took more than one) only by chance.
  constexpr int kAttempts = 30;
  const off_t head = static_cast<off_t>(full[0][0].size() + full[0][1].size() + 4);
  const off_t row = static_cast<off_t>(kActRowLength + 2);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir dir;
    WriteWorkingDirectory(dir, ReportTimes(kDense));
    const int kill_row = 1 + attempt * (kDense - 20) / kAttempts;
    const pid_t pid =
        Start({"run", "-C", dir.Path(), "chain", "--quiet"}, dir / "out.txt", dir / "err.txt");
    ASSERT_GT(pid, 0);
    // Up to the end of row kill_row: a row that the kernel has copied only
    // up to a page boundary so far must not count as reached.
    const bool reached = WaitForSize(pid, dir / "output/CHAIN.act", head + kill_row * row);
    kill(pid, SIGKILL);
    ASSERT_EQ(Wait(pid), 128 + SIGKILL) << "the run ended before it was killed";
    ASSERT_TRUE(reached);

    std::size_t rows[3];
    for (int f = 0; f < 3; ++f) {
      const std::string name = "output/CHAIN" + std::string(kResultExtensions[f]);
      const std::string bytes = ReadFileBytes(dir / name);
      const FileLines lines = SplitLines(bytes);
      ASSERT_TRUE(IsLinePrefix(lines.lines, full[f])) << name << " differs from the complete run";
      const std::size_t n = lines.lines.size();
      EXPECT_TRUE(EndsWithinTheGuarantee(bytes, lines, n < full[f].size() ? full[f][n] : ""))
          << name;
      rows[f] = n < 2 ? 0 : n - 2;
    }
    // Killed in the middle of the solver: rows written, the run unfinished.
    EXPECT_GE(rows[0], static_cast<std::size_t>(kill_row));
    EXPECT_LT(rows[0], 1u + kReportTimes);
    // The rows of one report go to .act, .u50 and .ext in turn, each
    // straight to its file: nothing that was written is missing.
    EXPECT_LE(rows[1], rows[0]);
    EXPECT_LE(rows[2], rows[1]);
    EXPECT_GE(rows[2] + 1, rows[0]);
    const FileLines log = SplitLines(ReadFileBytes(dir / "output/CHAIN.log"));
    EXPECT_EQ(log.rest, "");
    EXPECT_TRUE(IsLinePrefix(log.lines, full_log));
  }
}

TEST(RunFaults, SecondRunOfAModelInUseIsRefusedAndLeavesTheFirstRunsFilesAlone) {
  TempDir reference;
  WriteWorkingDirectory(reference, ReportTimes(0));
  ASSERT_EQ(RunZarnel({"run", "-C", reference.Path(), "chain", "--quiet"}).status, 0);

  TempDir dir;
  WriteWorkingDirectory(dir, ReportTimes(0));
  const pid_t first =
      Start({"run", "-C", dir.Path(), "chain", "--quiet"}, dir / "out1.txt", dir / "err1.txt");
  ASSERT_GT(first, 0);
  // Held still once its .act file has rows, so that it surely holds its files
  // while the second run tries.
  const bool started = WaitForSize(first, dir / "output/CHAIN.act", 1000);
  kill(first, SIGSTOP);
  ASSERT_TRUE(started) << "the first run ended too early";
  const std::string names[] = {"output/CHAIN.log", "output/CHAIN.act", "output/CHAIN.u50",
                               "output/CHAIN.ext"};
  std::string before[4];
  for (int i = 0; i < 4; ++i) before[i] = ReadFileBytes(dir / names[i]);

  const ProgramResult second = RunZarnel({"run", "-C", dir.Path(), "chain", "--quiet"});
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "zarnel: " + dir.Path() +
                            "/output/CHAIN.log: is in use by another process (another run?)\n");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadFileBytes(dir / names[i]), before[i]) << names[i];

  kill(first, SIGCONT);
  EXPECT_EQ(Wait(first), 0);
  // The first run's files are exactly those of a run on its own.
  for (const char* extension : kResultExtensions) {
    const std::string name = "output/CHAIN" + std::string(extension);
    EXPECT_EQ(ReadFileBytes(dir / name), ReadFileBytes(reference / name)) << name;
  }
  EXPECT_EQ(LogWithoutTiming(ReadFileBytes(dir / "output/CHAIN.log")),
            LogWithoutTiming(ReadFileBytes(reference / "output/CHAIN.log")));
}

TEST(RunFaults, OutputThatIsAPlainFileIsReportedBeforeAnythingRuns) {
  TempDir dir;
  WriteWorkingDirectory(dir, ReportTimes(0));
  dir.Write("output", "not a directory\r\n");
  const ProgramResult run = RunZarnel({"run", "-C", dir.Path(), "chain", "--quiet"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "zarnel: " + dir.Path() + "/output/CHAIN.log: cannot be created: Not a directory\n");
  EXPECT_EQ(ReadFileBytes(dir / "output"), "not a directory\r\n");
}

// Runs the program as an unprivileged user (root may write anywhere); as
// any other user it simply runs.
ProgramResult RunUnprivileged(const std::vector<std::string>& args) {
  if (geteuid() != 0) return RunZarnel(args);
  std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                  ZARNEL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/setpriv", all);
}

TEST(RunFaults, UnwritableResultFilesAreReportedBeforeTheSolverRuns) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs setpriv to drop root";
  struct Case {
    const char* what;
    const char* blocked;  // made unwritable for the run
    std::string message;  // after "zarnel: DIR/"
  };
  const Case cases[] = {
      {"a read-only output directory", "output",
       "output/CHAIN.log: cannot be created: Permission denied\n"},
      {"a read-only result file", "output/CHAIN.act",
       "output/CHAIN.act: cannot be created: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteWorkingDirectory(dir, ReportTimes(0));
    dir.Write("output/CHAIN.act", "kept\r\n");
    // Everything readable and, but for the blocked file, writable by the
    // unprivileged user.
    for (const std::string& path : {dir.Path(), dir / "input", dir / "output"})
      chmod(path.c_str(), 0777);
    for (const char* file : {"writim.dat", "timin.dat", "input/chain.inp", "output/CHAIN.act"})
      chmod((dir / file).c_str(), 0666);
    chmod((dir / c.blocked).c_str(), std::string(c.blocked) == "output" ? 0555 : 0444);

    const ProgramResult run = RunUnprivileged({"run", "-C", dir.Path(), "chain", "--quiet"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "zarnel: " + dir.Path() + "/" + c.message);
    EXPECT_EQ(ReadFileBytes(dir / "output/CHAIN.act"), "kept\r\n");
    // The solver never ran: its first log line is not in the log.
    EXPECT_EQ(ReadFileBytes(dir / "output/CHAIN.log").find("Total number of transfers"),
              std::string::npos);
    chmod((dir / "output").c_str(), 0777);
  }
}

// Runs zarnel with `args` under bash, which first runs `setup` (a limit, a
// redirection) and then replaces itself with the program.
ProgramResult RunZarnelAfter(const std::string& setup, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", setup + "; exec \"$0\" \"$@\"", ZARNEL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/bin/bash", all);
}

TEST(RunFaults, AFileSizeLimitEndsTheRunWithStatus2AndEveryFileEndingInAWholeLine) {
  TempDir dir;
  WriteWorkingDirectory(dir, ReportTimes(0));
  // 16 KiB a file (bash counts -f in KiB); SIGXFSZ ignored, so that a write
  // beyond the limit fails with EFBIG instead of ending the program.
  const ProgramResult run =
      RunZarnelAfter("ulimit -f 16; trap '' XFSZ", {"run", "-C", dir.Path(), "chain", "--quiet"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "zarnel: " + dir.Path() + "/output/CHAIN.act: cannot be written: File too large\n");
  for (const char* name : {"output/CHAIN.log", "output/CHAIN.act", "output/CHAIN.u50"}) {
    const FileLines lines = SplitLines(ReadFileBytes(dir / name));
    EXPECT_EQ(lines.rest, "") << name;
  }
  const std::string log = ReadFileBytes(dir / "output/CHAIN.log");
  EXPECT_NE(log.find("output\\CHAIN.act: cannot be written: File too large\r\n"),
            std::string::npos);
  EXPECT_FALSE(dir.Exists("output/CHAIN.retention.png"));
}

TEST(RunFaults, AStandardOutputThatCannotBeWrittenEndsWithStatus2) {
  TempDir dir;
  WriteWorkingDirectory(dir, {1, 10, 100});
  const std::vector<std::string> commands[] = {
      {"list", "-C", dir.Path()},
      {"run", "-C", dir.Path(), "chain"},
      {"--help"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const ProgramResult run = RunZarnelAfter("exec >/dev/full", args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(WithoutWarnings(run.err),
              "zarnel: the standard output cannot be written: No space left on device\n");
  }
  // With nothing to say the output is not used: a quiet run succeeds.
  EXPECT_EQ(RunZarnelAfter("exec >/dev/full", {"run", "-C", dir.Path(), "chain", "--quiet"}).status,
            0);
}

TEST(RunFaults, SymbolicLinksAmongTheResultsAreReportedAndLeftAlone) {
  const struct {
    const char* link;  // in output/, pointing at ../elsewhere/target
    const char* message;
  } cases[] = {
      {"CHAIN.log", "/output/CHAIN.log: is a symbolic link; it is left alone\n"},
      {"CHAIN.act", "/output/CHAIN.act: is a symbolic link; it is left alone\n"},
      {"CHAIN.retention.png", "is a symbolic link; it is left alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    TempDir dir;
    WriteWorkingDirectory(dir, {1, 10, 100});
    dir.Write("elsewhere/target", "kept\r\n");
    dir.MakeDir("output");
    ASSERT_EQ(symlink("../elsewhere/target", (dir / "output/" + c.link).c_str()), 0);
    const ProgramResult run = RunZarnel({"run", "-C", dir.Path(), "chain", "--quiet"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere/target"), "kept\r\n");
    struct stat st;
    ASSERT_EQ(lstat((dir / "output/" + c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

TEST(RunFaults, RunsOfTwoModelsReadTheSameTimeFilesAtOnce) {
  TempDir dir;
  WriteWorkingDirectory(dir, {1, 10, 100});
  // Another run reading the input files (a shared lock on each) while this
  // one starts.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    for (const char* name : {"writim.dat", "timin.dat", "input/chain.inp"}) {
      const int fd = open((dir / name).c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) _exit(1);
    }
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const ProgramResult run = RunZarnel({"run", "-C", dir.Path(), "chain", "--quiet"});
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(WithoutWarnings(run.err), "");
}

// A model of today whose results make a CSV file of about 60 MB: a chain
// of 50 compartments reported at 56,000 times.
std::string LargeResultsModel() {
  std::string compartments, transfers;
  for (int i = 0; i < 50; ++i) {
    compartments += "\"c" + std::to_string(i) + "\", ";
    if (i + 1 < 50) {
      transfers += "[\"c" + std::to_string(i) + "\", \"c" + std::to_string(i + 1) + "\", 0.5], ";
    }
    transfers += "[\"c" + std::to_string(i) + "\", \"Urine\", 0.01], ";
  }
  return "title = \"large results\"\n[[nuclide]]\nname = \"N\"\nhalf_life_d = 30\n"
         "compartments = [" +
         compartments + "\"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [" + transfers +
         "]\n[[intake]]\nnuclide = \"N\"\ninto = { c0 = 1 }\namount = 1\n"
         "[output]\ngrid = { from_d = 0.001, to_d = 1000, per_decade = 8000 }\n";
}

// A solve stopped by SIGTERM or SIGINT while its CSV file is being written
// removes the temporary file and ends by the signal. The signal is sent as
// soon as the temporary file appears; should the write have finished all
// the same, the attempt is made again (a complete file is then right too).
TEST(RunFaults, ASolveStoppedWhileWritingLeavesNoTemporaryFile) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    bool stopped_in_the_write = false;
    for (int attempt = 0; attempt < 5 && !stopped_in_the_write; ++attempt) {
      TempDir dir;
      dir.Write("big.toml", LargeResultsModel());
      const pid_t pid = Start({"solve", dir / "big.toml", "-o", dir / "big.csv"}, dir / "out.txt",
                              dir / "err.txt");
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(WaitForFileNamed(pid, dir.Path(), "big.csv.tmp-"))
          << "the solve ended without writing: " << ReadFileBytes(dir / "err.txt");
      kill(pid, signal_number);
      const int status = Wait(pid);
      EXPECT_EQ(NamesStartingWith(dir.Path(), "big.csv.tmp-"), std::vector<std::string>{});
      if (status == 0) continue;  // the signal came after the file was complete
      EXPECT_EQ(status, 128 + signal_number);
      stopped_in_the_write = !dir.Exists("big.csv");
    }
    EXPECT_TRUE(stopped_in_the_write) << "no attempt stopped the write";
  }
}

// A result file that is an input file under another name (a hard link) is
// refused before anything is written: the input stays as it was.
TEST(RunFaults, ResultFilesThatAreInputFilesAreRefused) {
  const struct {
    const char* input;
    const char* result;
  } cases[] = {
      {"input/chain.inp", "output/CHAIN.csv"},
      {"writim.dat", "output/CHAIN.log"},
      {"timin.dat", "output/CHAIN.act"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    TempDir dir;
    WriteWorkingDirectory(dir, {1, 10, 100});
    dir.MakeDir("output");
    const std::string before = ReadFileBytes(dir / c.input);
    ASSERT_EQ(link((dir / c.input).c_str(), (dir / c.result).c_str()), 0);
    const ProgramResult run = RunZarnel({"run", "-C", dir.Path(), "chain", "--quiet"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.result + std::string(": is the input file ")), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFileBytes(dir / c.input), before);
  }
}

// A model whose rows need far more memory than the process may have is
// refused with status 2 and its size, instead of ending in an abort; no
// file is left. The rows go to the file as they are solved, but those of a
// chunk of 4096 output times wait together for their 24-hour samples: at
// 10,001 compartments (20,007 columns) about 2 GB. The limit is the address
// space of the process (ulimit -v); the file size is limited too, so that
// a program that did not run out of memory could not fill the disk.
TEST(RunFaults, AModelTooLargeForMemoryIsRefusedWithItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  std::string compartments, transfers;
  for (int i = 0; i < 10000; ++i) {
    compartments += "\"c" + std::to_string(i) + "\", ";
    transfers += "[\"c" + std::to_string(i) + "\", \"Urine\", 0.1], ";
  }
  TempDir dir;
  dir.Write("big.toml",
            "[[nuclide]]\nname = \"N\"\nhalf_life_d = 30\ncompartments = [" + compartments +
                "\"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [" + transfers +
                "]\n[[intake]]\nnuclide = \"N\"\ninto = { c0 = 1 }\namount = 1\n[output]\n"
                "grid = { from_d = 1, to_d = 10000, per_decade = 1100 }\n");
  const ProgramResult run = RunProgram(
      "/bin/bash",
      {"-c", "ulimit -f 100000 && ulimit -v 400000 && exec \"$0\" solve \"$1\" -o \"$2\"",
       ZARNEL_BINARY, dir / "big.toml", dir / "big.csv"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("zarnel: " + (dir / "big.toml") +
                         ": not enough memory to solve the model (1 nuclide, 10001 compartments, "
                         "4401 output times): "),
            std::string::npos)
      << run.err;
  // 10,001 compartments and 10,000 transformation columns, 5 quantities,
  // the time.
  EXPECT_NE(run.err.find(" the rows of 4096 of them at a time (up to 20007 columns)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(NamesStartingWith(dir.Path(), "big.csv"), std::vector<std::string>{});
}

// The rows go to the CSV file as they are solved: a write that fails
// halfway (here at the file size limit, 1 MB, of a file of about 4 MB)
// stops the solve, names the file and the reason, ends with status 2 and
// leaves no file, not even the part written.
TEST(RunFaults, ASolveWhoseFileCannotBeWrittenHalfwayLeavesNothing) {
  TempDir dir;
  dir.Write("m.toml",
            "[[nuclide]]\nname = \"N\"\nhalf_life_d = 30\ncompartments = [\"A\", \"Urine\"]\n"
            "excretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 0.1]]\n[[intake]]\n"
            "nuclide = \"N\"\ninto = { A = 1 }\namount = 1\n[output]\n"
            "grid = { from_d = 0.001, to_d = 1000, per_decade = 4000 }\n");
  // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG.
  const ProgramResult run = RunProgram(
      "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 1000 && exec \"$0\" solve \"$1\" -o \"$2\"",
                    ZARNEL_BINARY, dir / "m.toml", dir / "m.csv"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "zarnel: " + (dir / "m.csv") + ": cannot be written: File too large\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(NamesStartingWith(dir.Path(), "m.csv"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarnel
