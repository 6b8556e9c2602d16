// The main sequence run in-process with headless kits: its paths from
// console set-up to exit, as the console, the kits and the files see them.
#include "driver/main_sequence.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/headless_kits.h"
#include "plot/drawing.h"
#include "support/fake_clock.h"
#include "support/run_program.h"
#include "support/screen_lines.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempDir;

const std::string kFixtures = std::string(ZARNEL_SOURCE_DIR) + "/tests/driver/fixtures/";

// One program run: a working directory, the kits, and the answers the list
// boxes give in turn (an answer runs out as "").
struct ProgramRun {
  explicit ProgramRun(std::vector<std::string> answers)
      : pending_answers(answers.begin(), answers.end()), console([this](const ListBoxRequest&) {
          if (pending_answers.empty()) return std::string();
          std::string a = pending_answers.front();
          pending_answers.pop_front();
          return a;
        }) {
    screen.SetListener(&recorder);
  }

  void UseFixture(const std::string& name) {
    testing::CopyTree(kFixtures + name, dir.Path());
    std::filesystem::remove_all(dir / "expected");
  }

  Session& Start() {
    fs = std::make_unique<FileSystem>(dir.Path());
    session = std::make_unique<Session>(console, graphics, screen, *fs, clock);
    EXPECT_EQ(WINMAIN(*session), 0);
    return *session;
  }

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
  run.console.console_move_result = 1;
  run.console.console_rows_result = 1;
  run.Start();
  ASSERT_GE(run.recorder.lines.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(run.recorder.lines.begin(), run.recorder.lines.begin() + 3),
              ElementsAre("Console not centered on desktop.",
                          "Error in setting number of console rolls", "<key>"));
}

TEST(MainSequence, MissingInputFilesGiveAllThreeMessagesThenAKeyWait) {
  ProgramRun run({});
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::InputFilesMissing);
  EXPECT_THAT(
      run.recorder.lines,
      ElementsAre("ZARNEL : Activity calculations", ::testing::_, ::testing::_, ::testing::_, "",
                  "The file WRITIM.DAT was not found! Press any key to abort.",
                  "The file TIMIN.DAT was not found! Press any key to abort.",
                  "No input files (*.INP) are present, press any key to exit", "<key>"));
  EXPECT_TRUE(run.console.list_boxes.empty());
  EXPECT_FALSE(run.dir.Exists("output"));
}

TEST(MainSequence, ADirectoryOrAHiddenFileIsNoModelFile) {
  ProgramRun run({});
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
  for (const char* answer : {"", "   "}) {
    ProgramRun run({answer});
    run.UseFixture("decay");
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
  EXPECT_EQ(box.preselected, 1);
  EXPECT_THAT(box.entries, ElementsAre("A", "AB", "AB", "B", "C", "DECAY", "MODEL_10", "MODEL_9"));
  EXPECT_TRUE(run.screen.MouseInput());
  EXPECT_FALSE(run.screen.CursorVisible());
}

TEST(MainSequence, TrailingBlanksOfTheChoiceStayOutOfTheFileNames) {
  ProgramRun run({"DECAY  "});
  run.UseFixture("decay");
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::Completed);
  EXPECT_TRUE(run.dir.Exists("output/DECAY.log"));
  EXPECT_TRUE(run.dir.Exists("output/DECAY.act"));
  EXPECT_THAT(ReadFileBytes(run.dir / "output/DECAY.log"),
              HasSubstr("Activities written to file: DECAY.ACT\r\n"));
}

TEST(MainSequence, SelectionLoopOffersTheEntryAfterTheOneJustPlotted) {
  // Groups of the fixture: B, Feces, Urine, then Total.
  ProgramRun run({"CHRONIC", "Urine", "Total", "B", ""});
  run.UseFixture("chronic");
  Session& s = run.Start();
  ASSERT_EQ(s.outcome, RunOutcome::Completed);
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
    if (run.screen.RowText(r).rfind(" System solved in ", 0) == 0) solved_row = r;
  }
  ASSERT_GT(solved_row, 0) << run.screen.Text();
  EXPECT_EQ(run.screen.RowText(solved_row + 5).substr(0, 22), "Press any key to exit.");
  EXPECT_EQ(run.recorder.lines.back(), "<key>");
  EXPECT_EQ(run.console.list_boxes.size(), 2u);
}

TEST(MainSequence, PlotShowsTheRangesFoundAtTheStartRow) {
  ProgramRun run({"CHRONIC", "Feces", ""});
  run.UseFixture("chronic");
  run.Start();
  std::string text = run.screen.Text();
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
    run.fs = std::make_unique<FileSystem>(run.dir.Path());
    run.session =
        std::make_unique<Session>(run.console, run.graphics, run.screen, *run.fs, run.clock);
    run.session->charts = &sink;
    WINMAIN(*run.session);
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
  EXPECT_THAT(run.recorder.lines, ::testing::Contains("Output files:"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(" A(t) : OUTPUT\\DECAY.ACT"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(" U(nt): OUTPUT\\DECAY.U50"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(" Eu/Ef: OUTPUT\\DECAY.EXT"));
}

TEST(MainSequence, AResultFileHeldByAnotherProcessStopsTheRunBeforeTheSolver) {
  ProgramRun run({"DECAY", ""});
  run.UseFixture("decay");
  run.dir.Write("output/DECAY.u50", "another run's results\r\n");
  // A child process holds the .u50 file, as a second run would.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open((run.dir / "output/DECAY.u50").c_str(), O_RDWR);
    flock(fd, LOCK_EX);
    char c = 'x';
    (void)!write(ready[1], &c, 1);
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
  run.dir.Write("timin.dat", "1, 0, 1, 1, 1\r\n1, 2, 3, 4\r\n");
  Session& s = run.Start();
  EXPECT_EQ(s.outcome, RunOutcome::InputRejected);
  ASSERT_TRUE(s.error.has_value());
  EXPECT_THAT(s.error->Text(), HasSubstr("timin.dat"));
  EXPECT_THAT(run.recorder.lines, ::testing::Contains(s.error->Text()));
  EXPECT_THAT(ReadFileBytes(run.dir / "output/DECAY.log"), HasSubstr(s.error->Text()));
  EXPECT_FALSE(run.dir.Exists("output/DECAY.act"));
}

}  // namespace
}  // namespace zarnel
