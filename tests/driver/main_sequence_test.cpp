// The main sequence run in-process with headless kits: its paths from
// console set-up to exit, as the console, the kits and the files see them.
#include "driver/main_sequence.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/headless_kits.h"
#include "plot/drawing.h"
#include "support/fake_clock.h"
#include "support/run_program.h"
#include "support/screen_lines.h"
#include "support/temp_dir.h"
#include "text/system_calls.h"
#include "text/text_ops.h"

namespace zarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempDir;

// Fixture directories live in the source tree; UseFixture copies one into the run's temporary
// directory, so no run changes them.
const std::string kFixtures = std::string(ZARNEL_SOURCE_DIR) + "/tests/driver/fixtures/";

// One program run: a working directory, the kits, and the answers the list
// boxes give in turn (an answer runs out as "").
struct ProgramRun {
  // The answers go into a deque that the console callback pops from the front, one per list box in
  // the order the boxes are shown; the callback captures this, so it reads this object's deque.
  explicit ProgramRun(std::vector<std::string> answers)
      : pending_answers(answers.begin(), answers.end()), console([this](const ListBoxRequest&) {
          if (pending_answers.empty()) return std::string();
          std::string a = pending_answers.front();
          pending_answers.pop_front();
          return a;
        }) {
    // The recorder collects what the screen writes as lines; the expectations below read a key
    // wait in it as the entry "<key>".
    screen.SetListener(&recorder);
  }

  void UseFixture(const std::string& name) {
    testing::CopyTree(kFixtures + name, dir.Path());
    // The copy drops the fixture's expected directory, so the program finds only its inputs.
    std::filesystem::remove_all(dir / "expected");
  }

  // Each call replaces the file system and the session; the session works on the run's kits, so
  // their records can be read after it ends.
  Session& Start(const SystemCalls& calls = PosixCalls()) {
    fs = std::make_unique<FileSystem>(dir.Path(), calls);
    session = std::make_unique<Session>(console, graphics, screen, *fs, clock);
    // WINMAIN returns 0 on every path these tests take, failures included; the run's status is
    // checked through SessionStatus instead.
    EXPECT_EQ(WINMAIN(*session), 0);
    return *session;
  }

  // Collects the preselected entry of each list box of one style, in the order the boxes were
  // shown, e.g. only the compartment boxes.
  std::vector<int> Preselected(int style) const {
    std::vector<int> out;
    for (const ListBoxRequest& box : console.list_boxes) {
      if (box.style == style) out.push_back(box.preselected);
    }
    return out;
  }

  std::deque<std::string> pending_answers;
  TempDir dir;
  HeadlessConsoleKit console;
  RecordingGraphics graphics;
  Screen screen;
  testing::ScreenLines recorder;
  testing::FakeClock clock;
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<Session> session;
};

TEST(MainSequence, SetsUpTheConsoleInOrder) {
  ProgramRun run({""});
  run.UseFixture("decay");
  run.Start();
  // The first eleven recorded console calls, each its name and arguments as one string, must come
  // in exactly this order.
  std::vector<std::string> first(run.console.calls.begin(), run.console.calls.begin() + 11);
  EXPECT_THAT(first, ElementsAre("InitConsoleTools 0 64 0 2 0 0", "ConsoleWindow 3",
                                 "ConsoleMove 32767 32767", "Console80x 26", "ConsoleToolBar 0 99",
                                 "ConsoleTitle  ZARNEL Code ", "ConsoleIcon 32520",
                                 "DeleteWindowMenuItem 61440", "DeleteWindowMenuItem 61536",
                                 "DeleteWindowMenuItem -2", "DeleteWindowMenuItem -1"));
  EXPECT_EQ(run.screen.Foreground(), 15);
  EXPECT_EQ(run.screen.Background(), 1);
}

TEST(MainSequence, ConsoleKitFailuresAreReportedAndOnlyTheRowFailureWaits) {
  ProgramRun run({""});
  run.UseFixture("decay");
  // Non-zero results make the move and the row-count calls fail; both messages appear, followed by
  // a single key wait.
  run.console.console_move_result = 1;
  run.console.console_rows_result = 1;
  run.Start();
  ASSERT_GE(run.recorder.lines.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(run.recorder.lines.begin(), run.recorder.lines.begin() + 3),
              ElementsAre("Console not centered on desktop.",
                          "Error in setting number of console rolls", "<key>"));
}

TEST(MainSequence, MissingInputFilesGiveAllThreeMessagesThenAKeyWait) {
  // No fixture and no answers: the working directory is empty.
  ProgramRun run({});
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::InputFilesMissing);
  // The three lines after the heading may hold any text.
  EXPECT_THAT(
      run.recorder.lines,
      ElementsAre("ZARNEL : Activity calculations", ::testing::_, ::testing::_, ::testing::_, "",
                  "The file WRITIM.DAT was not found! Press any key to abort.",
                  "The file TIMIN.DAT was not found! Press any key to abort.",
                  "No input files (*.INP) are present, press any key to exit", "<key>"));
  // The run stops before any list box is shown and creates no output directory.
  EXPECT_TRUE(run.console.list_boxes.empty());
  EXPECT_FALSE(run.dir.Exists("output"));
}

TEST(MainSequence, ADirectoryOrAHiddenFileIsNoModelFile) {
  ProgramRun run({});
  // Both data files are found although their names differ in letter case; a directory named x.inp
  // and a hidden .inp file do not count, so model_files stays false.
  run.dir.Write("writim.dat", "START\r\nEND\r\n");
  run.dir.Write("Timin.DAT", "1,1,1,1,1,1,1,1,1\r\n");
  run.dir.MakeDir("input/x.inp");
  run.dir.Write("input/.hidden.inp", "");
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::InputFilesMissing);
  EXPECT_TRUE(s.input_files.report_times);
  EXPECT_TRUE(s.input_files.step_schedule);  // found without regard to letter case
  EXPECT_FALSE(s.input_files.model_files);
}

TEST(MainSequence, AnEmptyOrBlankModelChoiceEndsWithoutWritingAnything) {
  // A choice made only of blanks is handled like no choice.
  for (const char* answer : {"", "   "}) {
    ProgramRun run({answer});
    run.UseFixture("decay");
    // Any output directory the fixture brings is removed first, so the check at the end shows that
    // the run created none.
    std::filesystem::remove_all(run.dir / "output");
    Session& s = run.Start();
    EXPECT_EQ(s.outcome, RunOutcome::NoModelChosen);
    std::vector<std::string> tail(run.recorder.lines.end() - 3, run.recorder.lines.end());
    EXPECT_THAT(tail, ElementsAre("No file selected; ZARNEL aborts", "Press any key to continue.",
                                  "<key>"));
    EXPECT_FALSE(run.dir.Exists("output"));
  }
}

TEST(MainSequence, ModelListBoxShowsTheSortedNamesWithTheFirstPreselected) {
  ProgramRun run({""});
  run.UseFixture("decay");
  // Names are listed upper-case, without .inp and cut at their first point, so c.new.inp is C and
  // ab.old.inp is a second AB; the sort goes by bytes, so MODEL_10 comes before MODEL_9. DECAY is
  // the fixture's own model.
  for (const char* name :
       {"b.inp", "A.INP", "c.new.inp", "model_9.inp", "model_10.inp", "ab.inp", "ab.old.inp"}) {
    run.dir.Write(std::string("input/") + name, "");
  }
  run.Start();
  ASSERT_EQ(run.console.list_boxes.size(), 1u);
  const ListBoxRequest& box = run.console.list_boxes[0];
  EXPECT_EQ(box.style, kModelListBox);
  EXPECT_EQ(box.title, "Select Input File");
  EXPECT_EQ(box.caption, "ZARNEL Input Files (*.INP)");
  // preselected is 1-based, so 1 is the first entry.
  EXPECT_EQ(box.preselected, 1);
  EXPECT_THAT(box.entries, ElementsAre("A", "AB", "AB", "B", "C", "DECAY", "MODEL_10", "MODEL_9"));
  EXPECT_TRUE(run.screen.MouseInput());
  EXPECT_FALSE(run.screen.CursorVisible());
}

TEST(MainSequence, TrailingBlanksOfTheChoiceStayOutOfTheFileNames) {
  // The answer keeps two trailing blanks, which the output file names must not contain.
  ProgramRun run({"DECAY  "});
  run.UseFixture("decay");
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::Completed);
  EXPECT_TRUE(run.dir.Exists("output/DECAY.log"));
  EXPECT_TRUE(run.dir.Exists("output/DECAY.act"));
  // The log names the activity file upper-case as DECAY.ACT, while on disk it is DECAY.act.
  EXPECT_THAT(ReadFileBytes(run.dir / "output/DECAY.log"),
              HasSubstr("Activities written to file: DECAY.ACT\r\n"));
}

TEST(MainSequence, SelectionLoopOffersTheEntryAfterTheOneJustPlotted) {
  // Groups of the fixture: B, Feces, Urine, then Total.
  ProgramRun run({"CHRONIC", "Urine", "Total", "B", ""});
  run.UseFixture("chronic");
  Session& s = run.Start();
  ASSERT_EQ(s.outcome, RunOutcome::Completed);
  // Urine is entry 3, so the next box preselects 4; after Total, the last entry, it wraps to 1;
  // after B, entry 1, it offers 2.
  EXPECT_THAT(run.Preselected(kCompartmentListBox), ElementsAre(1, 4, 1, 2));
  const ListBoxRequest& box = run.console.list_boxes.back();
  EXPECT_EQ(box.title, "Select Compartment");
  EXPECT_EQ(box.caption, "Plot Activity Data");
  EXPECT_THAT(box.entries, ElementsAre("B", "Feces", "Urine", "Total"));
  // The last chart drawn is the one of B, titled in the console's first row.
  EXPECT_THAT(run.screen.RowText(1), HasSubstr("B Retention"));
}

TEST(MainSequence, EmptyChoiceEndsTheLoopFourRowsBelowTheStartRow) {
  ProgramRun run({"CHRONIC", ""});
  run.UseFixture("chronic");
  run.Start();
  // The start row is the row after " System solved in ... ms".
  int solved_row = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    // solved_row ends as the last row that starts with the solver's message.
    if (run.screen.RowText(r).rfind(" System solved in ", 0) == 0) solved_row = r;
  }
  ASSERT_GT(solved_row, 0) << run.screen.Text();
  // The start row is solved_row + 1, so four rows below it is solved_row + 5.
  EXPECT_EQ(run.screen.RowText(solved_row + 5).substr(0, 22), "Press any key to exit.");
  EXPECT_EQ(run.recorder.lines.back(), "<key>");
  // Two boxes: the model box, then the one compartment box answered with "".
  EXPECT_EQ(run.console.list_boxes.size(), 2u);
}

TEST(MainSequence, PlotShowsTheRangesFoundAtTheStartRow) {
  ProgramRun run({"CHRONIC", "Feces", ""});
  run.UseFixture("chronic");
  run.Start();
  std::string text = run.screen.Text();
  // Each range is matched with its label and its newline, so the check covers the format as well
  // as the values.
  EXPECT_THAT(text, HasSubstr("\nCompartment: Feces\n"));
  EXPECT_THAT(text, HasSubstr("t:  5.00E-01-> 3.00E+00\n"));
  EXPECT_THAT(text, HasSubstr("y:  5.76E-02-> 1.00E+00\n"));
  EXPECT_THAT(text, HasSubstr("Press any key to exit."));
}

// Every complete chart goes to the chart sink with its figure: the curve
// where the graphics kit drew it, and the axes titled with their units
// (per Bq of an acute intake, per Bq/d of a chronic one).
class FigureRecorder : public ChartSink {
 public:
  void ChartComplete(std::string_view model, std::string_view chart,
                     const ChartFigure& figure) override {
    // Keys each chart as model.chart, e.g. DECAY.retention or DECAY.Total.
    charts.push_back({std::string(model) + "." + std::string(chart), figure});
  }
  std::vector<std::pair<std::string, ChartFigure>> charts;
};

TEST(MainSequence, ChartsGoToTheSinkWithTheirFigures) {
  struct Case {
    const char* fixture;
    const char* model;
    const char* retention_title;
    const char* activity_title;
  };
  const Case cases[] = {
      {"decay", "DECAY", "Retention (fraction of intake)", "Fraction of intake"},
      {"chronic", "CHRONIC", "Retention (Bq per Bq/d)", "Bq per Bq/d"},
  };
  for (const Case& c : cases) {
    ProgramRun run({c.model, "Total", ""});
    run.UseFixture(c.fixture);
    FigureRecorder sink;
    // The session is built by hand rather than through Start, so the sink can be set before
    // WINMAIN runs.
    run.fs = std::make_unique<FileSystem>(run.dir.Path());
    run.session =
        std::make_unique<Session>(run.console, run.graphics, run.screen, *run.fs, run.clock);
    run.session->charts = &sink;
    WINMAIN(*run.session);
    // Two charts per run: the retention chart first, then the Total chart chosen by the second
    // answer.
    ASSERT_EQ(sink.charts.size(), 2u) << c.fixture;

    const ChartFigure& retention = sink.charts[0].second;
    EXPECT_EQ(sink.charts[0].first, std::string(c.model) + ".retention");
    EXPECT_EQ(retention.title, "T Body Retention");
    EXPECT_EQ(retention.x.title, "Time (d)");
    EXPECT_EQ(retention.y.title, c.retention_title);
    ASSERT_EQ(retention.series.size(), 1u);
    EXPECT_TRUE(retention.series[0].markers);
    EXPECT_FALSE(retention.series[0].points.empty()) << c.fixture;

    const ChartFigure& activity = sink.charts[1].second;
    EXPECT_EQ(sink.charts[1].first, std::string(c.model) + ".Total");
    EXPECT_EQ(activity.title, "Total Retention");
    EXPECT_EQ(activity.y.title, c.activity_title);
    ASSERT_EQ(activity.series.size(), 1u);
    EXPECT_EQ(activity.series[0].name, "Total");
    // The curve's points are those of the DrawFrom and DrawTo calls that
    // drew it, the last calls of their kinds.
    std::vector<ChartPoint> drawn;
    // Rebuilds the last curve from the graphics calls: a clear screen or a DrawFrom starts over,
    // and each DrawFrom or DrawTo adds its first two arguments as a point, so drawn ends holding
    // the points from the last DrawFrom on.
    for (const GfxCall& call : run.graphics.Calls()) {
      if (call.op == "GfxCLS") drawn.clear();
      if (call.op == "DrawTo" || call.op == "DrawFrom") {
        if (call.op == "DrawFrom") drawn.clear();
        drawn.push_back({static_cast<int>(call.args[0]), static_cast<int>(call.args[1])});
      }
    }
    EXPECT_EQ(activity.series[0].points, drawn) << c.fixture;
  }
}

TEST(MainSequence, OutputFilesAreNamedOnTheConsole) {
  ProgramRun run({"DECAY", ""});
  run.UseFixture("decay");
  run.Start();
  // The console names the files with backslash separators and upper-case names.
  EXPECT_THAT(run.recorder.lines, ::testing::Contains("Output files:"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(" A(t) : OUTPUT\\DECAY.ACT"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(" U(nt): OUTPUT\\DECAY.U50"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(" Eu/Ef: OUTPUT\\DECAY.EXT"));
}

TEST(MainSequence, AResultFileHeldByAnotherProcessStopsTheRunBeforeTheSolver) {
  ProgramRun run({"DECAY", ""});
  run.UseFixture("decay");
  // The held file already has content, so the test can show the run leaves it untouched.
  run.dir.Write("output/DECAY.u50", "another run's results\r\n");
  // A child process holds the .u50 file, as a second run would.
  int ready[2];
  // The pipe orders the two processes: the child writes its byte only after its flock, and the
  // parent's read waits for that byte, so the lock is held before the session starts.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open((run.dir / "output/DECAY.u50").c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
    // The child sleeps holding the lock until the parent kills it after the run; waitpid then
    // reaps it.
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  Session& s = run.Start();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  EXPECT_EQ(s.outcome, RunOutcome::ResultFileFailed);
  ASSERT_TRUE(s.error.has_value());
  EXPECT_EQ(s.error->Text(), "output\\DECAY.u50: is in use by another process (another run?)");
  // The file keeps its earlier contents.
  EXPECT_EQ(ReadFileBytes(run.dir / "output/DECAY.u50"), "another run's results\r\n");
  std::string log = ReadFileBytes(run.dir / "output/DECAY.log");
  EXPECT_THAT(log, HasSubstr("output\\DECAY.u50: is in use by another process"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Total number of transfers")));  // solver never ran
  EXPECT_THAT(
      run.recorder.lines,
      ::testing::Contains("output\\DECAY.u50: is in use by another process (another run?)"));
  EXPECT_EQ(run.recorder.lines.back(), "<key>");
}

TEST(MainSequence, RejectedInputIsShownLoggedAndEndsTheRun) {
  ProgramRun run({"DECAY"});
  run.UseFixture("decay");
  // A timin.dat with 0 in its second field; the status test below shows the message this input
  // gives.
  run.dir.Write("timin.dat", "1, 0, 1, 1, 1\r\n1, 2, 3, 4\r\n");
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::InputRejected);
  ASSERT_TRUE(s.error.has_value());
  EXPECT_THAT(s.error->Text(), HasSubstr("timin.dat"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(s.error->Text()));
  // The same error text is on the console and in the model's log, and no activity file is made.
  EXPECT_THAT(ReadFileBytes(run.dir / "output/DECAY.log"), HasSubstr(s.error->Text()));
  EXPECT_FALSE(run.dir.Exists("output/DECAY.act"));
}

// System calls under which the writes to one file fail from its n-th write
// on (counted from 1), or its close fails.
class FailingFile : public PosixSystemCalls {
 public:
  // `suffix`: the end of the file's host path (".act"); `error`: the errno.
  FailingFile(std::string suffix, int first_failing_write, int error, bool close_fails = false)
      : suffix_(std::move(suffix)),
        first_failing_write_(first_failing_write),
        error_(error),
        close_fails_(close_fails) {}

  // Tracks the descriptor of the last file opened with the O_WRONLY bit set whose path ends with
  // the suffix; only that descriptor is made to fail.
  int Open(const std::string& path, int flags, mode_t mode) const override {
    const int fd = PosixSystemCalls::Open(path, flags, mode);
    if (fd >= 0 && (flags & O_WRONLY) != 0 && path.ends_with(suffix_)) fd_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) const override {
    // Writes are counted only on the tracked descriptor and only when close_fails is false, so a
    // close-failure case writes normally. With first_failing_write 4, writes 1 to 3 pass and
    // writes 4 onward fail.
    if (fd == fd_ && !close_fails_ && ++writes_ >= first_failing_write_) {
      errno = error_;
      return -1;
    }
    return PosixSystemCalls::Write(fd, data, size);
  }
  int Close(int fd) const override {
    // The real close always runs first, so the descriptor is released even when the close is
    // reported as failed.
    const int rc = PosixSystemCalls::Close(fd);
    if (fd != fd_) return rc;
    fd_ = -1;
    if (!close_fails_) return rc;
    errno = error_;
    return -1;
  }

 private:
  std::string suffix_;
  int first_failing_write_;
  int error_;
  bool close_fails_;
  // Mutable because the overrides are const; writes_ is never reset, so the count runs across
  // every matching open made through this object.
  mutable int fd_ = -1;
  mutable int writes_ = 0;
};

// The lines of a result file: every one whole, ended by CR LF.
bool EndsWithAWholeLine(const std::string& bytes) {
  // Empty counts as whole; otherwise the last two bytes must be CR LF, so a file cut off mid-line
  // fails the check.
  return bytes.empty() || (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n");
}

TEST(MainSequence, AFileThatLosesALineEndsTheRunWithItsNameAndTheReason) {
  struct Case {
    const char* what;
    FailingFile calls;
    std::string message;
    bool solver_ran;
  };
  // The log fails before the solver runs, so that case expects no .act file; the close case passes
  // 0 as its first failing write, yet every write still succeeds.
  const Case cases[] = {
      {"the disk full while the rows are written", FailingFile(".act", 4, ENOSPC),
       "output\\DECAY.act: cannot be written: No space left on device", true},
      {"the file-size limit at the last row", FailingFile(".ext", 6, EFBIG),
       "output\\DECAY.ext: cannot be written: File too large", true},
      {"the log failing during the model listing", FailingFile(".log", 3, EIO),
       "output\\DECAY.log: cannot be written: Input/output error", false},
      {"a close that reports a lost write", FailingFile(".u50", 0, EIO, true),
       "output\\DECAY.u50: cannot be written: Input/output error", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run({"DECAY", "Total", ""});
    run.UseFixture("decay");
    Session& s = run.Start(c.calls);
    EXPECT_EQ(s.outcome, RunOutcome::WriteFailed);
    ASSERT_TRUE(s.error.has_value());
    EXPECT_EQ(s.error->Text(), c.message);
    // The message on the console and a key wait; no plot is offered.
    ASSERT_GE(run.recorder.lines.size(), 2u);
    // The message is the last line before the key wait, and no compartment box follows it.
    EXPECT_EQ(run.recorder.lines.end()[-2], c.message);
    EXPECT_EQ(run.recorder.lines.back(), "<key>");
    EXPECT_EQ(run.Preselected(kCompartmentListBox).size(), 0u);
    const std::string log = ReadFileBytes(run.dir / "output/DECAY.log");
    EXPECT_EQ(log.find("Total number of transfers") != std::string::npos, c.solver_ran) << log;
    EXPECT_EQ(run.dir.Exists("output/DECAY.act"), c.solver_ran);
    // Every file that was written ends with a whole line, including the one whose write or close
    // failed.
    for (const char* file : {"output/DECAY.log", "output/DECAY.act", "output/DECAY.ext"}) {
      EXPECT_TRUE(EndsWithAWholeLine(ReadFileBytes(run.dir / file))) << file;
    }
  }
}

TEST(MainSequence, TheModelThatRunsIsTheFileThatWasListed) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in input/, each a one-compartment model
    std::string choice;              // as the list box returns it
    std::string compartment;         // of the file that must run; "" when refused
    std::string message;
  };
  const Case cases[] = {
      {"a name cut at its first point", {"c.new.inp"}, "C", "c_new", ""},
      {"a blank before .inp", {"a .inp"}, "A ", "a_blank", ""},
      // "b\xC3\xA4r" is bär in UTF-8; upper case turns its second byte into
      // the one of å.
      {"a letter beyond ASCII", {"b\xC3\xA4r.inp"}, "B\xC3\xA5R", "b_umlaut", ""},
      {"two files differing in letter case",
       {"iod.inp", "IOD.inp"},
       "IOD",
       "",
       "input: IOD.inp and iod.inp are both listed as IOD; rename one of them"},
      {"two files that upper case makes alike",
       {"b\xC3\xA4r.inp", "b\xC3\xA5r.inp"},
       "B\xC3\xA5R",
       "",
       "input: b\xC3\xA4r.inp and b\xC3\xA5r.inp are both listed as B\xC3\xA5R; rename one of "
       "them"},
      {"a blank before .inp beside the plain name",
       {"a .inp", "a.inp"},
       "A",
       "",
       "input: a.inp and a .inp are both listed as A; rename one of them"},
      {"a name that stands twice and a third",
       {"ab.inp", "ab.old.inp", "AB.inp"},
       "AB",
       "",
       "input: AB.inp, ab.inp and ab.old.inp are all listed as AB; rename all but one of them"},
  };
  // A model whose one compartment names the file it stands in.
  auto model_of = [](const std::string& file) {
    // The compartment name tags the file that ran; any other file gets "other", so only the
    // intended file puts its tag in the log.
    std::string name = file == "c.new.inp"        ? "c_new"
                       : file == "a .inp"         ? "a_blank"
                       : file == "b\xC3\xA4r.inp" ? "b_umlaut"
                                                  : "other";
    return "m\r\nCOM\r\n" + name + " 1\r\nEND L\r\nT\r\nEOF\r\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run({c.choice, ""});
    run.dir.Write("writim.dat", "START\r\n1\r\nEND\r\n");
    run.dir.Write("timin.dat", "1, 1, 1, 1, 1\r\n1, 2, 3, 4\r\n");
    for (const std::string& file : c.files) run.dir.Write("input/" + file, model_of(file));
    Session& s = run.Start();
    // An empty compartment marks a refused choice: the clash of names is reported and no output
    // directory is made.
    if (c.compartment.empty()) {
      EXPECT_EQ(s.outcome, RunOutcome::InputRejected);
      ASSERT_TRUE(s.error.has_value());
      EXPECT_EQ(s.error->Text(), c.message);
      EXPECT_FALSE(run.dir.Exists("output"));  // nothing written
    } else {
      ASSERT_EQ(s.outcome, RunOutcome::Completed) << (s.error ? s.error->Text() : "");
      // The log is named after the choice without its trailing blanks, e.g. "A " gives A.log; the
      // tag must stand between blanks.
      const std::string log = ReadFileBytes(run.dir / ("output/" + TrimRight(c.choice) + ".log"));
      EXPECT_THAT(log, HasSubstr(" " + c.compartment + " ")) << log;
    }
  }
}

TEST(MainSequence, AnActivityFileHeldByAnotherProcessIsReportedInsteadOfPlotted) {
  // Set inside the callback, then read after WINMAIN to kill and reap the child.
  pid_t holder = -1;
  ProgramRun run({});
  TempDir& dir = run.dir;
  // The compartment list box answers "Total" once another process has taken
  // the activity file, as a second run of the model would.
  HeadlessConsoleKit console([&](const ListBoxRequest& box) -> std::string {
    if (box.style == kModelListBox) return "DECAY";
    int ready[2];
    // If no pipe can be made the box answers "", which ends the loop without the read-back
    // failure.
    if (pipe(ready) != 0) return "";
    holder = fork();
    if (holder == 0) {
      const int fd = open((dir / "output/DECAY.act").c_str(), O_RDWR);
      flock(fd, LOCK_EX);
      (void)!write(ready[1], "x", 1);
      pause();
      _exit(0);
    }
    char c;
    (void)!read(ready[0], &c, 1);
    return "Total";
  });
  run.UseFixture("decay");
  FileSystem fs(dir.Path());
  Session session(console, run.graphics, run.screen, fs, run.clock);
  WINMAIN(session);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  EXPECT_EQ(session.outcome, RunOutcome::ReadBackFailed);
  const std::string message = "output\\DECAY.act: is in use by another process (another run?)";
  ASSERT_TRUE(session.error.has_value());
  EXPECT_EQ(session.error->Text(), message);
  ASSERT_GE(run.recorder.lines.size(), 2u);
  EXPECT_EQ(run.recorder.lines.end()[-2], message);
  EXPECT_EQ(run.recorder.lines.back(), "<key>");
  // No compartment heading appears, so the read-back failure took the place of the plot.
  EXPECT_THAT(run.screen.Text(), ::testing::Not(HasSubstr("Compartment: Total")));
}

// The interactive program ends with the status of its run, and says on
// stderr what a status other than 0 means, once the terminal is back.
TEST(MainSequence, TheSessionEndsWithTheStatusOfItsRun) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    const char* fixture;                                       // "" for an empty directory
    std::vector<std::pair<std::string, std::string>> changes;  // files written over the fixture's
    int status;
    const char* message;  // the start of the line on stderr ("" for none)
  };
  std::string times = "START\r\n";
  // 171 report times between START and END, one more than the 170 that are kept.
  for (int k = 1; k <= 171; ++k) times += std::to_string(k) + "\r\n";
  const Case cases[] = {
      {"a complete run", {"DECAY", ""}, "decay", {}, 0, ""},
      {"the model choice cancelled", {""}, "decay", {}, 0, ""},
      {"no input files",
       {},
       "",
       {},
       2,
       "zarnel: missing in DIR: writim.dat, timin.dat, input/*.inp"},
      {"a rejected step schedule",
       {"DECAY", ""},
       "decay",
       {{"timin.dat", "1, 0, 1, 1, 1\r\n1, 2, 3, 4\r\n"}},
       2,
       "zarnel: DIR/timin.dat, line 1: step size 2 (0) is not a positive number"},
      // A body that keeps activity until the last of the 170 times kept.
      {"report times cut at 170",
       {"DECAY", ""},
       "decay",
       {{"writim.dat", times + "END\r\n"},
        {"input/decay.inp", "m\r\nCOM\r\nBody 1\r\nEND L\r\nT\r\nBody->Urine 0.001\r\nEOF\r\n"}},
       3,
       "zarnel: incomplete: writim.dat holds more than 170 report times"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run(c.answers);
    // An empty fixture name leaves the directory empty.
    if (*c.fixture != '\0') run.UseFixture(c.fixture);
    // Files written after the fixture replace its copies.
    for (const auto& [file, text] : c.changes) run.dir.Write(file, text);
    Session& s = run.Start();
    std::ostringstream err;
    // 0 for a completed or cancelled run, 2 for missing or rejected input, 3 for a run cut short.
    EXPECT_EQ(SessionStatus(s, run.dir.Path(), err), c.status);
    std::string message = c.message;
    // DIR in the expected message stands for the run's directory and is replaced by its path.
    if (const std::size_t at = message.find("DIR"); at != std::string::npos) {
      message.replace(at, 3, run.dir.Path());
    }
    if (message.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      // rfind(message, 0) == 0 holds only when stderr starts with the message.
      EXPECT_EQ(err.str().rfind(message, 0), 0u) << err.str();
    }
  }
}

}  // namespace
}  // namespace zarnel
