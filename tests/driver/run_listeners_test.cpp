// What the program attaches to a run besides the result files: the run
// timer, the progress on the console and the live retention chart.
#include "driver/run_listeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/drawing.h"
#include "solver/solver.h"
#include "support/fake_clock.h"
#include "support/fake_graphics_area.h"
#include "support/screen_lines.h"
#include "support/solver_harness.h"

namespace zarnel {
namespace {

using testing::BuildModel;
using testing::ModelLayout;

// A run of the stepping solver with the program's timer (a clock that reads
// 10:00:00.000, then 10:00:00.250), console progress and live chart.
struct ShownRun {
  explicit ShownRun(Model& model) {
    screen.SetListener(&lines);
    RunClock timer(clock);
    ConsoleProgress progress(screen);
    LiveChart chart(device);
    ReportListeners listeners{&timer, &progress, &chart};
    summary = SolveKinetics(model, listeners);
  }

  testing::FakeClock clock{{{10, 0, 0, 0}, {10, 0, 0, 250}}};
  Screen screen;
  testing::ScreenLines lines;
  testing::FakeGraphicsArea area;
  RecordingGraphics graphics;
  ChartDevice device{area, graphics, screen};
  RunSummary summary;
};

TEST(RunListeners, ConsoleProgressAndChart) {
  auto model = BuildModel(testing::SmallModel());
  ShownRun run(*model);
  const Screen& screen = run.screen;
  // A line end first (row 1 stays empty left of the chart title).
  EXPECT_EQ(screen.RowText(1).substr(0, 40), std::string(40, ' '));
  EXPECT_EQ(screen.RowText(2).substr(0, 23), "Computations started:  ");
  // The progress value overwrites the 0 of the line in place.
  EXPECT_EQ(screen.RowText(3).substr(0, 35), " Time (d) post intake =  3.00E+00  ");
  EXPECT_EQ(screen.RowText(4).substr(0, 26), " Calculations completed:  ");
  EXPECT_EQ(screen.RowText(5).substr(0, 28), " System solved in 250. ms   ");
  EXPECT_EQ(run.clock.Reads(), 2u);

  EXPECT_EQ(run.area.gfx_calls.size(), 1u);
  // One marker per report but the last: t = 0.5, 1 and 2 days.
  const auto& markers = run.graphics.Picture().ellipses;
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[1].x, 291);  // t = 1 day on the time axis
  EXPECT_EQ(markers[1].width, 14);
  EXPECT_EQ(markers[1].height, 7);
}

TEST(RunListeners, ABodyExhaustedAtTheFirstReportLeavesTheChartWithoutMarkers) {
  ModelLayout layout;
  layout.compartments = {{"liver", 0.75, 0}, {"feces", 0, 0}};
  layout.transfers = {{"liver", "feces", 100}};
  layout.times = {1, 2, 3};
  auto model = BuildModel(layout);
  ShownRun run(*model);
  EXPECT_TRUE(run.summary.exhausted);
  EXPECT_TRUE(run.graphics.Picture().ellipses.empty());
}

TEST(RunListeners, AModelWithoutCompartmentsShowsEachEmptyLookUp) {
  // Two group names and eight lung groups among the source groups, and the
  // three excretion names among the compartments: thirteen look-ups, each
  // with its message and a key wait.
  ModelLayout layout;
  layout.times = {1};
  auto model = BuildModel(layout);
  ShownRun run(*model);
  std::vector<std::string> expected;
  for (int i = 0; i < 13; ++i) {
    expected.emplace_back("Error in invect, no elements in array");
    expected.emplace_back("<key>");
  }
  expected.emplace_back("");
  expected.emplace_back("Computations started:");
  ASSERT_GE(run.lines.lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(run.lines.lines.begin(),
                                     run.lines.lines.begin() + static_cast<long>(expected.size())),
            expected);
}

// A run that ends before its last report time says why on the console.
TEST(RunListeners, AnIncompleteRunSaysWhy) {
  struct Case {
    const char* what;
    std::vector<double> times;
    bool times_cut;
    std::string incomplete;
  };
  const Case cases[] = {
      {"the step limit",
       {10, 2e6},
       false,
       "the step limit of 1000000 steps ended the run at 1.00E+06 d, before the report time "
       "2.00E+06 d"},
      {"more than 170 report times in the file",
       {1, 2},
       true,
       "writim.dat holds more than 170 report times; the results end at the 170th, 2.00E+00 d"},
      {"complete", {1, 2}, false, ""},
  };
  for (const Case& c : cases) {
    ModelLayout layout;
    layout.compartments = {{"body", 1}, {"urine"}};
    layout.transfers = {{"body", "urine", 1e-3}};
    layout.times = c.times;
    std::unique_ptr<Model> model = BuildModel(layout);
    model->times_cut = c.times_cut;
    ShownRun run(*model);
    EXPECT_EQ(IncompleteReason(run.summary), c.incomplete) << c.what;
    // The console wraps long lines at 80 columns: its rows one after the
    // other hold the text unbroken.
    std::string screen;
    for (int row = 1; row <= kScreenRows; ++row) screen += run.screen.RowText(row);
    if (c.incomplete.empty()) {
      EXPECT_EQ(screen.find("Incomplete"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(screen.find(" Calculations completed:" + std::string(80 - 24, ' ') +
                            "Incomplete: " + c.incomplete + "."),
                std::string::npos)
          << c.what << "\n"
          << screen;
    }
  }
}

}  // namespace
}  // namespace zarnel
