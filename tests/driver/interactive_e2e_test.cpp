// The interactive program end to end: zarnel runs in a tmux terminal, the
// test types keys and reads the screen back with capture-pane.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/parallel.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using zarnel::testing::ReadFileBytes;
using zarnel::testing::TempDir;

// How long a step of the program may take before the test gives up on it.
constexpr auto kStepTimeout = std::chrono::seconds(10);

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Runs a shell command and returns what it printed on stdout.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A terminal of its own: a tmux server on a private socket with one pane
// that runs an interactive shell in `directory`.
class TmuxTerminal {
 public:
  TmuxTerminal(int columns, int rows, const std::string& directory) {
    static std::atomic<int> counter = 0;
    socket_ = "zarnel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const std::string shell = "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='$ ' sh";
    started_ = std::system((Tmux() + " -f /dev/null new-session -d -s e2e -x " +
                            std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
                            ShellQuote(directory) + " " + ShellQuote(shell))
                               .c_str()) == 0;
    if (!started_) return;
    socket_path_ = Format("#{socket_path}");
    // Everything the pane shows is copied to a file as well, whose changes
    // wake WaitFor.
    output_path_ = (std::filesystem::temp_directory_path() / (socket_ + ".out")).string();
    std::ofstream(output_path_).close();
    changes_ = inotify_init1(IN_CLOEXEC);
    if (changes_ >= 0) inotify_add_watch(changes_, output_path_.c_str(), IN_MODIFY);
    std::system(
        (Tmux() + " pipe-pane -t e2e -o " + ShellQuote("cat >> " + ShellQuote(output_path_)))
            .c_str());
  }
  // Ends the server with everything in it, and removes its socket, which
  // tmux leaves behind.
  ~TmuxTerminal() {
    std::system((Tmux() + " kill-server 2>/dev/null").c_str());
    std::error_code ignored;
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ignored);
    if (!output_path_.empty()) std::filesystem::remove(output_path_, ignored);
    if (changes_ >= 0) close(changes_);
  }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  bool Started() const { return started_; }

  // Types a command line into the shell.
  void Type(const std::string& line) {
    std::system((Tmux() + " send-keys -t e2e -l " + ShellQuote(line)).c_str());
    Keys("Enter");
  }
  // Presses keys by tmux's names ("Enter", "Escape", "End", "C-c", "x").
  void Keys(const std::string& keys) {
    std::system((Tmux() + " send-keys -t e2e " + keys).c_str());
  }
  std::string Screen() { return last_ = Output(Tmux() + " capture-pane -p -t e2e"); }
  // Gives the terminal a new size, as a user dragging its window would.
  void Resize(int columns, int rows) {
    std::system((Tmux() + " resize-window -t e2e -x " + std::to_string(columns) + " -y " +
                 std::to_string(rows))
                    .c_str());
  }
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format) {
    std::string value = Output(Tmux() + " display-message -p -t e2e " + ShellQuote(format));
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  // Waits until `text` is on the screen; false after kStepTimeout. The
  // screen is read again whenever the pane has shown something new; since
  // tmux may copy output to the file a little before its screen has it,
  // also after kRecheck without news.
  bool WaitFor(const std::string& text) {
    constexpr int kRecheck = 100;  // ms
    const auto end = std::chrono::steady_clock::now() + kStepTimeout;
    for (;;) {
      if (Screen().find(text) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd news{changes_, POLLIN, 0};
      if (poll(&news, 1, static_cast<int>(std::min<long long>(left.count(), kRecheck))) > 0) {
        char buffer[4096];
        [[maybe_unused]] const ssize_t drained = read(changes_, buffer, sizeof buffer);
      }
    }
  }
  // The screen as last read, for failure messages.
  const std::string& Last() const { return last_; }
  // The process that the pane's shell runs in the foreground, 0 when none.
  pid_t ShellChild() {
    const std::string shell = Format("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = 0;
    if (!(children >> child)) {
      std::istringstream(Output("pgrep -P " + shell)) >> child;
    }
    return child;
  }

 private:
  std::string Tmux() const { return "env -u TMUX tmux -L " + socket_; }

  std::string socket_;
  std::string socket_path_;
  std::string output_path_;
  int changes_ = -1;  // inotify on output_path_
  bool started_ = false;
  std::string last_;
};

// A small model: five report times, so each result file has a title line,
// a header line, the time-0 row and five rows.
void WriteFixture(const TempDir& dir) {
  dir.Write("writim.dat", "Report times\r\nSTART\r\n0.1\r\n1\r\n10\r\n100\r\n1000\r\nEND\r\n");
  dir.Write("timin.dat", "0.01, 0.1, 1, 10, 100\r\n100, 200, 300, 400\r\n");
  dir.Write("input/small.inp",
            "Small test model: lung, blood, bladder.\r\n"
            "THALF 1000\r\n"
            "COMPARTMENTS\r\n"
            "Lung_a 1.0\r\n"
            "Lung_b\r\n"
            "Blood\r\n"
            "UB_cont\r\n"
            "END LIST\r\n"
            "TRANSFERS\r\n"
            "Lung_a->Blood 1\r\n"
            "Lung_b->Blood 0.01\r\n"
            "Lung_a->Lung_b 0.1\r\n"
            "Blood->UB_cont 0.5\r\n"
            "UB_cont->Urine 12\r\n"
            "EOF\r\n");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int CountLines(const std::string& bytes) {
  int n = 0;
  for (char c : bytes) n += c == '\n';
  return n;
}

// Braille characters (U+2800..U+28FF) on a screen: the chart's dots.
int BrailleCells(const std::string& screen) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < screen.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(screen[i]);
    const auto b1 = static_cast<unsigned char>(screen[i + 1]);
    if (b0 == 0xE2 && b1 >= 0xA0 && b1 <= 0xA3) ++n;
  }
  return n;
}

// Row and column (0-based cells) where `text` first stands on a screen of
// UTF-8 lines; -1, -1 when it is not there.
std::pair<int, int> CellOf(const std::string& screen, const std::string& text) {
  const std::vector<std::string> lines = Lines(screen);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::size_t at = lines[row].find(text);
    if (at == std::string::npos) continue;
    int column = 0;
    for (std::size_t i = 0; i < at; ++i) column += (lines[row][i] & 0xC0) != 0x80;
    return {static_cast<int>(row), column};
  }
  return {-1, -1};
}

// Whether a UTF-8 sequence at `text` is a braille character (U+2800..U+28FF).
bool IsBraille(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 &&
         static_cast<unsigned char>(text[1]) >= 0xA0 && static_cast<unsigned char>(text[1]) <= 0xA3;
}

// Whether a braille character at `text` has the whole left column of dots
// set: the frame's left edge runs through it.
bool IsLeftEdge(std::string_view text) {
  if (!IsBraille(text)) return false;
  const int dots = ((static_cast<unsigned char>(text[1]) & 0x03) << 6) |
                   (static_cast<unsigned char>(text[2]) & 0x3F);
  return (dots & 0x47) == 0x47;
}

// The chart's labels ("10^...") on a screen stand beside its plot: every
// label on a row with dots is followed by the frame's left edge and has no
// dot to its left; the time labels' row below the frame holds no dot at
// all.
void ExpectLabelsBesideThePlot(const std::string& screen) {
  const std::vector<std::string> lines = Lines(screen);
  int value_labels = 0, time_rows = 0;
  for (const std::string& line : lines) {
    std::size_t at = line.find("10^");
    if (at == std::string::npos) continue;
    if (BrailleCells(line) == 0) {
      ++time_rows;
      continue;
    }
    for (; at != std::string::npos; at = line.find("10^", at + 1)) {
      ++value_labels;
      std::size_t end = at + 3;
      while (end < line.size() &&
             (line[end] == '-' || std::isdigit(static_cast<unsigned char>(line[end]))))
        ++end;
      EXPECT_TRUE(IsLeftEdge(std::string_view(line).substr(end)))
          << "a label inside the plot: " << line;
      EXPECT_EQ(BrailleCells(line.substr(0, at)), 0) << "dots left of a label: " << line;
    }
  }
  EXPECT_GE(value_labels, 2) << screen;
  EXPECT_EQ(time_rows, 1) << screen;
}

// The xterm mouse report (X10 encoding) of the left button pressed, or
// released, on a cell.
std::string MouseReport(bool press, int row, int column) {
  return std::string("\033[M") + static_cast<char>(press ? 32 : 35) +
         static_cast<char>(33 + column) + static_cast<char>(33 + row);
}

// The terminal modes that a program in curses' modes switches off.
void ExpectSaneModes(const std::string& stty) {
  std::istringstream words(stty);
  std::vector<std::string> flags;
  for (std::string word; words >> word;) flags.push_back(word);
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"}) {
    EXPECT_NE(std::find(flags.begin(), flags.end(), flag), flags.end()) << flag << "\n" << stty;
  }
}

#define REQUIRE_TMUX() \
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";

TEST(InteractiveProgram, RunsAModelAndPlotsGroupsAndTotal) {
  REQUIRE_TMUX();
  TempDir dir;
  WriteFixture(dir);
  TmuxTerminal term(80, 26, dir.Path());
  ASSERT_TRUE(term.Started());
  term.Type(std::string(ZARNEL_BINARY) + "; echo \"EXIT=$?\"");

  // The model list box over the banner.
  ASSERT_TRUE(term.WaitFor("Select Input File")) << term.Last();
  EXPECT_EQ(Lines(term.Last()).at(0), "ZARNEL : Activity calculations");
  EXPECT_NE(term.Last().find("ZARNEL Input Files (*.INP)"), std::string::npos);
  EXPECT_NE(term.Last().find(" SMALL "), std::string::npos) << term.Last();
  EXPECT_EQ(term.Format("#{alternate_on}"), "1");

  // A double click on the model chooses it (mouse input is on from here).
  const auto [row, column] = CellOf(term.Last(), "SMALL");
  ASSERT_GE(row, 0);
  const std::string click = MouseReport(true, row, column) + MouseReport(false, row, column);
  term.Keys("-l " + ShellQuote(click + click));

  // The listing and its pause.
  ASSERT_TRUE(term.WaitFor("Press any key to continue.")) << term.Last();
  EXPECT_NE(term.Last().find("Ncomp ="), std::string::npos) << term.Last();

  // The run, the live chart, and the compartment list box; a left click
  // passes the key wait.
  term.Keys("-l " + ShellQuote(MouseReport(true, 0, 0) + MouseReport(false, 0, 0)));
  ASSERT_TRUE(term.WaitFor("Select Compartment")) << term.Last();
  const std::string run = term.Last();
  for (const char* text : {"T Body Retention", "Time (d)", "Plot Activity Data", " Lung ",
                           " Blood ", " Ub_Cont ", " Urine ", " Total "}) {
    EXPECT_NE(run.find(text), std::string::npos) << text << "\n" << run;
  }
  EXPECT_GT(BrailleCells(run), 200) << run;
  // The live chart's tick labels stand beside the plot at 80 x 26, never
  // over its grid or curve: each value label ends where the frame's column
  // begins (a braille cell follows it), and the time labels have the row
  // under the frame's bottom edge to themselves.
  ExpectLabelsBesideThePlot(run);

  // Entry 1 is preselected; after it the box offers entry 2; End reaches Total.
  term.Keys("Enter");
  ASSERT_TRUE(term.WaitFor("Compartment: Lung")) << term.Last();
  ASSERT_TRUE(term.WaitFor("Lung Retention")) << term.Last();
  EXPECT_NE(term.Last().find("t:  1.00E-01-> 1.00E+03"), std::string::npos) << term.Last();
  EXPECT_NE(term.Last().find("y: "), std::string::npos) << term.Last();
  term.Keys("Enter");
  ASSERT_TRUE(term.WaitFor("Compartment: Blood")) << term.Last();
  ASSERT_TRUE(term.WaitFor("Blood Retention")) << term.Last();
  term.Keys("End Enter");
  ASSERT_TRUE(term.WaitFor("Compartment: Total")) << term.Last();
  ASSERT_TRUE(term.WaitFor("Total Retention")) << term.Last();
  EXPECT_GT(BrailleCells(term.Last()), 200) << term.Last();
  ExpectLabelsBesideThePlot(term.Last());

  // Esc: the empty choice ends the loop; with the box gone the whole console
  // shows.
  term.Keys("Escape");
  ASSERT_TRUE(term.WaitFor("Press any key to exit.")) << term.Last();
  const std::string end = term.Last();
  for (const char* text : {"Output files:", " A(t) : OUTPUT\\SMALL.ACT",
                           "Computations started:", " Time (d) post intake =  1.00E+03",
                           " Calculations completed:", " System solved in ", "Compartment: Total",
                           "t:  1.00E-01-> 1.00E+03", "y: ", "Total Retention"}) {
    EXPECT_NE(end.find(text), std::string::npos) << text << "\n" << end;
  }
  term.Keys("x");
  ASSERT_TRUE(term.WaitFor("EXIT=0")) << term.Last();
  EXPECT_EQ(term.Format("#{alternate_on}"), "0");

  for (const char* extension : {".act", ".u50", ".ext"}) {
    EXPECT_EQ(CountLines(ReadFileBytes(dir / (std::string("output/SMALL") + extension))), 8)
        << extension;
  }
  const std::string log = ReadFileBytes(dir / "output/SMALL.log");
  EXPECT_NE(log.find("End of time steps; computations halted.\r\n"), std::string::npos) << log;

  // The same run without a person writes the same result files.
  TempDir headless;
  WriteFixture(headless);
  ASSERT_EQ(std::system((std::string(ZARNEL_BINARY) + " run --quiet -C " +
                         ShellQuote(headless.Path()) + " small")
                            .c_str()),
            0);
  for (const char* extension : {".act", ".u50", ".ext"}) {
    const std::string name = std::string("output/SMALL") + extension;
    EXPECT_EQ(ReadFileBytes(dir / name), ReadFileBytes(headless / name)) << name;
  }
  EXPECT_EQ(CountLines(log), CountLines(ReadFileBytes(headless / "output/SMALL.log")));
}

TEST(InteractiveProgram, CentresTheGridInALargerTerminal) {
  REQUIRE_TMUX();
  TempDir dir;
  WriteFixture(dir);
  TmuxTerminal term(100, 30, dir.Path());
  ASSERT_TRUE(term.Started());
  term.Type(std::string(ZARNEL_BINARY) + "; echo \"EXIT=$?\"");
  ASSERT_TRUE(term.WaitFor("Select Input File")) << term.Last();
  // (100 - 80) / 2 columns and (30 - 26) / 2 rows of margin.
  const std::string margin(10, ' ');
  EXPECT_EQ(Lines(term.Last()).at(2), margin + "ZARNEL : Activity calculations") << term.Last();

  term.Keys("Escape");
  ASSERT_TRUE(term.WaitFor("Press any key to continue.")) << term.Last();
  const std::vector<std::string> lines = Lines(term.Last());
  EXPECT_NE(std::find(lines.begin(), lines.end(), margin + "No file selected; ZARNEL aborts"),
            lines.end())
      << term.Last();
  term.Keys("Space");
  ASSERT_TRUE(term.WaitFor("EXIT=0")) << term.Last();
  EXPECT_FALSE(dir.Exists("output/SMALL.log"));
}

struct Interruption {
  const char* name;
  const char* keys;  // tmux keys, or nullptr to send `signal` to the process
  int signal;
  const char* exit_line;
};

TEST(InteractiveProgram, LeavesTheTerminalUsableWhenInterrupted) {
  REQUIRE_TMUX();
  const Interruption cases[] = {
      {"Ctrl-C", "C-c", 0, "EXIT=130"},
      {"SIGTERM", nullptr, SIGTERM, "EXIT=143"},
      {"SIGHUP", nullptr, SIGHUP, "EXIT=129"},
      // Every other signal that ends a program by default.
      {"SIGQUIT", nullptr, SIGQUIT, "EXIT=131"},
      {"SIGUSR1", nullptr, SIGUSR1, "EXIT=138"},
      {"SIGUSR2", nullptr, SIGUSR2, "EXIT=140"},
      {"SIGALRM", nullptr, SIGALRM, "EXIT=142"},
      {"SIGXCPU", nullptr, SIGXCPU, "EXIT=152"},
      {"SIGXFSZ", nullptr, SIGXFSZ, "EXIT=153"},
      {"SIGVTALRM", nullptr, SIGVTALRM, "EXIT=154"},
      {"SIGPROF", nullptr, SIGPROF, "EXIT=155"},
  };
  // Each case in a terminal of its own, side by side.
  testing::CheckEachAtOnce(cases, [](const Interruption& c) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFixture(dir);
    TmuxTerminal term(80, 26, dir.Path());
    ASSERT_TRUE(term.Started());
    term.Type(std::string(ZARNEL_BINARY) + "; echo \"EXIT=$?\"; stty -a");
    // In the middle: the model chosen (mouse input on, cursor hidden), the
    // listing waiting for a key.
    ASSERT_TRUE(term.WaitFor("Select Input File")) << term.Last();
    term.Keys("Enter");
    ASSERT_TRUE(term.WaitFor("Press any key to continue.")) << term.Last();
    EXPECT_EQ(term.Format("#{cursor_flag}"), "0");
    if (c.keys != nullptr) {
      term.Keys(c.keys);
    } else {
      const pid_t zarnel = term.ShellChild();
      ASSERT_GT(zarnel, 0);
      kill(zarnel, c.signal);
    }
    ASSERT_TRUE(term.WaitFor(c.exit_line)) << term.Last();
    ASSERT_TRUE(term.WaitFor("speed ")) << term.Last();  // stty -a has run
    ExpectSaneModes(term.Last());
    EXPECT_EQ(term.Last().find("Press any key to continue."), std::string::npos) << term.Last();
    EXPECT_EQ(term.Format("#{alternate_on}"), "0");
    EXPECT_EQ(term.Format("#{cursor_flag}"), "1");
    EXPECT_EQ(term.Format("#{mouse_any_flag}"), "0");
    // The shell still reads and runs commands.
    term.Type("echo READY-$((6 * 7))");
    EXPECT_TRUE(term.WaitFor("READY-42")) << term.Last();
  });
}

// The row (0-based) where `text` stands on the screen, and whether it stands
// centred there: as many blanks before it as the width leaves, give or take
// one.
bool Centred(const std::string& screen, const std::string& text, int columns) {
  const auto [row, column] = CellOf(screen, text);
  if (row < 0) return false;
  const int margin = (columns - static_cast<int>(text.size())) / 2;
  return column == margin;
}

TEST(InteractiveProgram, WaitsForATerminalLargeEnough) {
  REQUIRE_TMUX();
  TempDir dir;
  WriteFixture(dir);
  TmuxTerminal term(80, 24, dir.Path());  // the common default size
  ASSERT_TRUE(term.Started());
  term.Type(std::string(ZARNEL_BINARY) + "; echo \"EXIT=$?\"; stty -a");

  // One centred message instead of a cut-off screen.
  const std::string needs = "ZARNEL needs a terminal of at least 80 x 26; this one is 80 x 24.";
  ASSERT_TRUE(term.WaitFor(needs)) << term.Last();
  std::string screen = term.Last();
  EXPECT_TRUE(Centred(screen, needs, 80)) << screen;
  EXPECT_TRUE(Centred(screen, "Enlarge it, or press q to quit.", 80)) << screen;
  EXPECT_EQ(CellOf(screen, needs).first, 11) << screen;  // (24 - 2) / 2 rows above
  EXPECT_EQ(screen.find("ZARNEL : Activity"), std::string::npos) << screen;
  EXPECT_EQ(term.Format("#{alternate_on}"), "1");

  // Large enough: the program starts.
  term.Resize(80, 26);
  ASSERT_TRUE(term.WaitFor("Select Input File")) << term.Last();
  EXPECT_EQ(Lines(term.Last()).at(0), "ZARNEL : Activity calculations");

  // Smaller again while the list box waits: the message, with the new size,
  // broken to the narrower width; then the list box as it was.
  term.Resize(60, 20);
  ASSERT_TRUE(term.WaitFor("Enlarge it, or press q to quit.")) << term.Last();
  screen = term.Last();
  EXPECT_EQ(screen.find("Select Input File"), std::string::npos) << screen;
  EXPECT_TRUE(Centred(screen, "ZARNEL needs a terminal of at least 80 x 26; this one is", 60))
      << screen;
  EXPECT_TRUE(Centred(screen, "60 x 20.", 60)) << screen;
  EXPECT_TRUE(Centred(screen, "Enlarge it, or press q to quit.", 60)) << screen;
  term.Keys("Down");  // keys other than q and Esc do nothing there
  term.Resize(100, 30);
  ASSERT_TRUE(term.WaitFor("Select Input File")) << term.Last();
  EXPECT_NE(term.Last().find(" SMALL "), std::string::npos) << term.Last();

  // The listing, then keys typed while the model runs: the Esc among them
  // does not cancel the compartment list box.
  term.Keys("Enter");
  ASSERT_TRUE(term.WaitFor("Press any key to continue.")) << term.Last();
  term.Keys("x Escape");
  ASSERT_TRUE(term.WaitFor("Select Compartment")) << term.Last();
  // The box still takes a choice: had the Esc cancelled it, Enter would end
  // the program instead.
  term.Keys("Enter");
  ASSERT_TRUE(term.WaitFor("Compartment: Lung")) << term.Last();
  EXPECT_EQ(term.Last().find("Press any key to exit."), std::string::npos) << term.Last();

  // With the run's files complete, q at the message ends the program with 0.
  term.Resize(80, 24);
  ASSERT_TRUE(term.WaitFor(needs)) << term.Last();
  term.Keys("q");
  ASSERT_TRUE(term.WaitFor("EXIT=0")) << term.Last();
  ASSERT_TRUE(term.WaitFor("speed ")) << term.Last();
  ExpectSaneModes(term.Last());
  EXPECT_EQ(term.Format("#{alternate_on}"), "0");
  EXPECT_EQ(term.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(CountLines(ReadFileBytes(dir / "output/SMALL.act")), 8);
}

TEST(InteractiveProgram, QuitAtTheSizeMessage) {
  REQUIRE_TMUX();
  const struct {
    const char* name;
    bool during_run;  // shrink at the listing's key wait, after the model was chosen
    const char* keys;
    const char* exit_line;
  } cases[] = {
      {"q at the start", false, "q", "EXIT=0"},
      {"Esc at the start", false, "Escape", "EXIT=0"},
      {"q during the run", true, "q", "EXIT=130"},
      {"Ctrl-C at the start", false, "C-c", "EXIT=130"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFixture(dir);
    TmuxTerminal term(80, c.during_run ? 26 : 24, dir.Path());
    ASSERT_TRUE(term.Started());
    term.Type(std::string(ZARNEL_BINARY) + "; echo \"EXIT=$?\"; stty -a");
    if (c.during_run) {
      ASSERT_TRUE(term.WaitFor("Select Input File")) << term.Last();
      term.Keys("Enter");
      ASSERT_TRUE(term.WaitFor("Press any key to continue.")) << term.Last();
      term.Resize(80, 25);
    }
    ASSERT_TRUE(term.WaitFor("Enlarge it, or press q to quit.")) << term.Last();
    term.Keys(c.keys);
    ASSERT_TRUE(term.WaitFor(c.exit_line)) << term.Last();
    ASSERT_TRUE(term.WaitFor("speed ")) << term.Last();
    ExpectSaneModes(term.Last());
    EXPECT_EQ(term.Format("#{alternate_on}"), "0");
    EXPECT_FALSE(dir.Exists("output/SMALL.act"));
  }
}

TEST(InteractiveProgram, NeedsATerminal) {
  // Without a terminal on stdin and stdout: one line and status 2.
  const std::string output =
      Output(std::string(ZARNEL_BINARY) + " </dev/null 2>&1; echo \"EXIT=$?\"");
  EXPECT_EQ(CountLines(output), 2) << output;
  EXPECT_NE(output.find("zarnel run"), std::string::npos) << output;
  EXPECT_NE(output.find("EXIT=2"), std::string::npos) << output;
}

}  // namespace
}  // namespace zarnel
