#include "plot/activity_chart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plot/drawing.h"
#include "support/fake_graphics_area.h"
#include "support/ok.h"
#include "support/temp_dir.h"
#include "support/temp_work_dir.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/number_text.h"
#include "text/screen.h"

namespace zarnel {
namespace {

using testing::Crlf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Ok;
using testing::TempDir;

struct Row {
  double t;                    // days
  std::vector<double> values;  // each group, then Total
};

// An activity file as the run writes it: title, column headings, rows of a
// 9-character time and 11-character values.
std::string ActFile(const std::vector<std::string>& groups, const std::vector<Row>& rows) {
  std::string text = "Fractional Activity as function of time(d)\n Time(d)   ";
  for (const std::string& g : groups) {
    text += " " + g + std::string(g.size() < 10 ? 10 - g.size() : 0, ' ');
  }
  text += "Total  \n";
  for (const Row& row : rows) {
    text += FormatField("##.##^^^^", row.t);
    for (double v : row.values) text += FormatField("##.####^^^^", v);
    text += "\n";
  }
  return Crlf(text);
}

// The grid and curve calls of a chart: everything between the grid pen and
// the closing GfxWindow calls.
std::vector<std::string> Calls(std::initializer_list<std::string> middle) {
  std::vector<std::string> calls = {"GfxCLS()", "DrawRect(1024, 512)",
                                    "GfxFont(\"Courier New\", 0, 0, 0, 16777215, 0, 0)",
                                    "Pen(16777215, 2, 1)"};
  calls.insert(calls.end(), middle);
  calls.push_back("GfxWindow(3)");
  calls.push_back("GfxWindow(5)");
  return calls;
}

std::vector<std::string> TimeLine(int x, const std::string& label) {
  return {"DrawLine(" + std::to_string(x) + ", 512, " + std::to_string(x) + ", 0)",
          "DrawFrom(" + std::to_string(x) + ", 490)", "DrawTextRow(\"" + label + "\", 16777216)"};
}

std::vector<std::string> ValueLine(int y, const std::string& label) {
  return {"DrawLine(0, " + std::to_string(y) + ", 1024, " + std::to_string(y) + ")",
          "DrawFrom(0, " + std::to_string(y) + ")", "DrawTextRow(\"" + label + "\", 16777216)"};
}

class ActivityChartFixture : public ::testing::Test {
 protected:
  testing::TempWorkDir work_;
  const TempDir& dir_ = work_.dir;
  FileSystem& fs_ = work_.fs;
  FileChannels& files_ = work_.files;
  testing::FakeGraphicsArea area_;
  RecordingGraphics gfx_;
  Screen screen_;
  ChartDevice device_{area_, gfx_, screen_};
  ReadBackList times_{};
  ReadBackList values_{};

  void WriteAct(const std::string& text) { dir_.Write("output/MODEL1.act", text); }
  void Plot(std::string_view choice, int k, int start_row = 20) {
    PlotCompartment(device_, files_, "MODEL1  ", choice, k, start_row, times_, values_);
  }
  // The three console lines of a plot from `start_row`, trailing blanks kept.
  std::vector<std::string> Lines(int start_row, int width) const {
    std::vector<std::string> lines;
    for (int r = start_row; r < start_row + 3; ++r)
      lines.push_back(screen_.RowText(r).substr(0, width));
    return lines;
  }
};

// A chart read from a file, worked out by hand: times 0.01 (read from
// 1.00E-02) to 7300 and values 2.35e-4 to 0.95 widen to the decades 0.01,
// 10000, 1e-4 and 1; the mapping X(t) = (log t + 2) x 1024 / 6 and
// Y(v) = 512 - (log v + 4) x 512 / 4 puts the time lines at x 171 ... 853,
// the value lines at y 384, 256, 128 and the points (0.01, 0.95), (1, 0.1),
// (7300, 2.35e-4) at (0, 3), (341, 128), (1001, 465).
TEST_F(ActivityChartFixture, ACaseWorkedOutByHandFromTheFile) {
  WriteAct(ActFile({"blood", "liver"}, {{0, {1, 0, 1}},
                                        {0.01, {0.5, 0.45, 0.95}},
                                        {1, {0.05, 0.05, 0.1}},
                                        {7300, {1e-4, 1.35e-4, 2.35e-4}}}));
  Plot("Total", 3);

  std::vector<std::string> middle;
  for (auto [x, label] :
       {std::pair{171, "10^-1"}, {341, "10^0"}, {512, "10^1"}, {683, "10^2"}, {853, "10^3"}}) {
    for (auto& c : TimeLine(x, label)) middle.push_back(c);
  }
  for (auto [y, label] : {std::pair{384, "10^-3"}, {256, "10^-2"}, {128, "10^-1"}}) {
    for (auto& c : ValueLine(y, label)) middle.push_back(c);
  }
  middle.insert(middle.end(),
                {"Pen(16777215, 0, 1)", "DrawFrom(0, 3)", "DrawTo(341, 128)", "DrawTo(1001, 465)"});
  std::vector<std::string> expected = Calls({});
  expected.insert(expected.begin() + 4, middle.begin(), middle.end());
  EXPECT_EQ(gfx_.CallTexts(), expected);

  EXPECT_THAT(Lines(20, 23), ElementsAre("Compartment: Total     ", "t:  1.00E-02-> 7.30E+03",
                                         "y:  2.35E-04-> 9.50E-01"));
  EXPECT_EQ(times_[1], 0.01);
  EXPECT_EQ(times_[3], 7300);
  EXPECT_EQ(values_[2], 0.1);
  // The read-back closed the file again.
  EXPECT_FALSE(files_.IsOpen(kLogChannel));
}

// Grids worked out by hand as above, drawn from lists directly, with the
// widened limits written back.
TEST_F(ActivityChartFixture, GridsAndWidenedLimits) {
  struct Case {
    double tmin, tmax, ymin, ymax;
    double wide_tmin, wide_tmax, wide_ymin, wide_ymax;
    std::vector<std::pair<int, std::string>> xs, ys;
  };
  const Case cases[] = {
      {0.01,
       7300,
       2.35e-4,
       0.95,
       0.01,
       10000,
       1e-4,
       1,
       {{171, "10^-1"}, {341, "10^0"}, {512, "10^1"}, {683, "10^2"}, {853, "10^3"}},
       {{384, "10^-3"}, {256, "10^-2"}, {128, "10^-1"}}},
      // A largest time of exactly 10000 rises to 100000; a largest value of
      // exactly 1 stays 1; 1e-6 is stored below the exact power, so the
      // value grid keeps its top line at 10^0.
      {1,
       10000,
       3e-6,
       1,
       1,
       100000,
       1e-6,
       1,
       {{205, "10^1"}, {410, "10^2"}, {614, "10^3"}, {819, "10^4"}, {1024, "10^5"}},
       {{427, "10^-5"},
        {341, "10^-4"},
        {256, "10^-3"},
        {171, "10^-2"},
        {85, "10^-1"},
        {0, "10^0"}}},
      // A largest value of exactly 1000 stays 1000 (its logarithm is exactly 3).
      {5,
       50,
       2,
       1000,
       1,
       100,
       1,
       1000,
       {{512, "10^1"}, {1024, "10^2"}},
       {{341, "10^1"}, {171, "10^2"}, {0, "10^3"}}},
  };
  for (const Case& c : cases) {
    times_[1] = c.tmin;
    values_[1] = c.ymax;
    times_[2] = c.tmax;
    values_[2] = c.ymin;
    double tmin = c.tmin, tmax = c.tmax, ymin = c.ymin, ymax = c.ymax;
    gfx_.ClearCalls();
    DrawActivityChart(device_, "Total", times_, values_, 2, tmin, tmax, ymin, ymax);
    EXPECT_EQ(tmin, c.wide_tmin);
    EXPECT_EQ(tmax, c.wide_tmax);
    EXPECT_EQ(ymin, c.wide_ymin);
    EXPECT_EQ(ymax, c.wide_ymax);

    std::vector<std::string> grid;
    for (const auto& [x, label] : c.xs)
      for (auto& s : TimeLine(x, label)) grid.push_back(s);
    for (const auto& [y, label] : c.ys)
      for (auto& s : ValueLine(y, label)) grid.push_back(s);
    const std::vector<std::string> calls = gfx_.CallTexts();
    ASSERT_GE(calls.size(), 4 + grid.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 4, calls.begin() + 4 + grid.size()), grid)
        << "limits " << c.tmin << " " << c.tmax << " " << c.ymin << " " << c.ymax;
    EXPECT_EQ(calls[4 + grid.size()], "Pen(16777215, 0, 1)");
  }
}

// The chosen column is the k-th value field; "Total" the last one. A row too
// short for the field reads as 0 and is dropped.
TEST_F(ActivityChartFixture, ReadsTheChosenColumn) {
  std::string text =
      ActFile({"blood", "liver"}, {{0, {1, 0, 1}}, {1, {0.5, 0.25, 0.75}}, {2, {0.4, 0.2, 0.6}}});
  text += Crlf(" 3.00E+00 3.0000E-01\n");  // cut after the first group
  struct Case {
    int k;
    std::vector<double> values;
    int n;
  };
  const Case cases[] = {{1, {0.5, 0.4, 0.3}, 3}, {2, {0.25, 0.2}, 2}, {3, {0.75, 0.6}, 2}};
  WriteAct(text);
  for (const Case& c : cases) {
    Plot("Blood", c.k);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(values_[i + 1], c.values[i]) << "k " << c.k << " entry " << i + 1;
    }
    // n is the number of points joined: one DrawFrom and n - 1 DrawTo.
    const auto calls = gfx_.CallTexts();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("DrawTo(", 0) == 0; }),
              c.n - 1)
        << "k " << c.k;
    gfx_.ClearCalls();
  }
}

// A value of exactly 1e-10 counts as a row, 9.9e-11 is dropped, and so is a
// time of 0 and a number too large for a 64-bit float.
TEST_F(ActivityChartFixture, DropsRowsBelowTheSmallestValue) {
  std::string text = ActFile(
      {"blood"}, {{0, {1, 1}}, {1, {1e-10, 1e-10}}, {2, {9.9e-11, 9.9e-11}}, {3, {5e-10, 5e-10}}});
  // A three-digit exponent fills the Total field to its last character.
  text += Crlf(
      " 4.00E+00 5.0000E-10"
      "1.0000E+999\n");
  WriteAct(text);
  Plot("Blood", 2);
  EXPECT_EQ(times_[1], 1);
  EXPECT_EQ(times_[2], 3);
  EXPECT_EQ(values_[1], 1e-10);
  EXPECT_THAT(Lines(20, 23), ElementsAre("Compartment: Blood     ", "t:  1.00E+00-> 3.00E+00",
                                         "y:  1.00E-10-> 5.00E-10"));
}

// No row left: the console shows the untouched starting ranges; the
// widening gives 1e20 and 1, no grid is drawn and the curve is a single move.
// A file that cannot be read ends the same way.
TEST_F(ActivityChartFixture, FileWithoutRowsAndUnreadableFile) {
  WriteAct(ActFile({"blood"}, {}));
  Plot("Blood", 2);
  const std::vector<std::string> expected = Calls({"Pen(16777215, 0, 1)", "DrawFrom(1024, 0)"});
  EXPECT_EQ(gfx_.CallTexts(), expected);
  EXPECT_THAT(Lines(20, 23), ElementsAre("Compartment: Blood     ", "t:  1.00E+20-> 0.00E+00",
                                         "y:  1.00E+20-> 0.00E+00"));

  double tmin = 1e20, tmax = 0, ymin = 1e20, ymax = 0;
  DrawActivityChart(device_, "Blood", times_, values_, 0, tmin, tmax, ymin, ymax);
  EXPECT_EQ(tmin, 1e20);
  EXPECT_EQ(tmax, 1);
  EXPECT_EQ(ymin, 1e20);
  EXPECT_EQ(ymax, 1);

  // Missing file, and a file held by another open channel of this run.
  for (const char* name : {"output/OTHER.act", "output/MODEL1.act"}) {
    gfx_.ClearCalls();
    screen_.ClearScreen();
    FileChannels others(fs_);
    if (std::string(name) == "output/MODEL1.act") {
      ASSERT_TRUE(Ok(others.OpenForReading(2, "output\\MODEL1.act")));
    }
    const std::string model = std::string(name) == "output/OTHER.act" ? "OTHER" : "MODEL1";
    PlotCompartment(device_, files_, model, "Blood", 2, 20, times_, values_);
    EXPECT_EQ(gfx_.CallTexts(), expected) << name;
    EXPECT_THAT(Lines(20, 23), ElementsAre("Compartment: Blood     ", "t:  1.00E+20-> 0.00E+00",
                                           "y:  1.00E+20-> 0.00E+00"))
        << name;
  }
}

// The lists hold 170 entries: a longer file (changed after the run) gives
// its first 170 rows, and nothing is written beyond entry 170.
TEST_F(ActivityChartFixture, KeepsAtMost170Rows) {
  std::vector<Row> rows = {{0, {1}}};
  for (int i = 1; i <= 200; ++i) rows.push_back({static_cast<double>(i), {1.0 / i}});
  WriteAct(ActFile({}, rows));
  struct Guarded {
    ReadBackList list{};
    double after = -1;
  };
  Guarded t, v;
  PlotCompartment(device_, files_, "MODEL1", "Total", 1, 20, t.list, v.list);
  EXPECT_EQ(t.list[170], 170);
  EXPECT_EQ(t.after, -1);
  EXPECT_EQ(v.after, -1);
  EXPECT_EQ(t.list[0], 0);
  const auto calls = gfx_.CallTexts();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& s) { return s.rfind("DrawTo(", 0) == 0; }),
            169);
  EXPECT_EQ(screen_.RowText(21).substr(0, 23), "t:  1.00E+00-> 1.70E+02");
}

// The first row kept sets both ends of each range.
TEST_F(ActivityChartFixture, OneRowSetsBothEndsOfTheRanges) {
  WriteAct(ActFile({}, {{0, {1}}, {5, {0.5}}}));
  Plot("Total", 1);
  EXPECT_THAT(Lines(20, 23), ElementsAre("Compartment: Total     ", "t:  5.00E+00-> 5.00E+00",
                                         "y:  5.00E-01-> 5.00E-01"));
}

// Console lines: the name padded to 10 so that each choice overwrites the
// last (the tail of a longer name stays); the title at row 1 column 51 with
// 10 blanks after it; the caption at row 25 column 56.
TEST_F(ActivityChartFixture, ConsoleLines) {
  WriteAct(ActFile({"lli_cont", "very_long_name"}, {{0, {1, 0, 1}}, {1, {0.5, 0.1, 0.6}}}));
  screen_.MoveCursor(1, 51);
  screen_.PrintLine("T Body Retention");
  Plot("very_long_name", 2, 18);
  Plot("lli_cont", 1, 18);
  EXPECT_EQ(screen_.RowText(18).substr(0, 30), "Compartment: Lli_Cont  Name   ");
  EXPECT_EQ(screen_.RowText(1).substr(50), "Lli_Cont Retention          " + std::string(2, ' '));
  EXPECT_EQ(screen_.RowText(25).substr(50), "     Time (d)" + std::string(17, ' '));
  EXPECT_EQ(ActivityChartTitle("lli_cont"), "Lli_Cont Retention");
}

// Every value the same power of ten of 1 or above leaves the value axis
// without a span; the curve lies on the lower edge instead of coming from a
// division of zero by zero.
TEST_F(ActivityChartFixture, ConstantValueOfOneStaysOnTheFrame) {
  WriteAct(ActFile({}, {{0, {1}}, {1, {1}}, {10, {1}}}));
  Plot("Total", 1);
  const auto calls = gfx_.CallTexts();
  EXPECT_THAT(std::vector<std::string>(calls.end() - 4, calls.end()),
              ElementsAre("DrawFrom(0, 512)", "DrawTo(512, 512)", "GfxWindow(3)", "GfxWindow(5)"));
}

}  // namespace
}  // namespace zarnel

namespace zarnel {
namespace {

// The figure for the chart images holds the curve exactly where the kit
// calls put it, and attaching it leaves the calls as they are.
TEST_F(ActivityChartFixture, FigureHoldsTheDrawnCurveAndLeavesTheCallsAlone) {
  WriteAct(ActFile({"blood", "liver"}, {{0, {1, 0, 1}},
                                        {0.01, {0.5, 0.45, 0.95}},
                                        {1, {0.05, 0.05, 0.1}},
                                        {7300, {1e-4, 1.35e-4, 2.35e-4}}}));
  Plot("Total", 3);
  const std::vector<std::string> without_figure = gfx_.CallTexts();

  RecordingGraphics other;
  ChartFigure figure;
  ChartDevice with_figure{area_, other, screen_, &figure};
  PlotCompartment(with_figure, files_, "MODEL1", "Total", 3, 20, times_, values_);
  EXPECT_EQ(other.CallTexts(), without_figure);

  EXPECT_EQ(figure.title, "Total Retention");
  EXPECT_EQ(figure.x.title, "Time (d)");
  EXPECT_EQ(figure.y.title, "");  // the caller knows the unit
  // The decades of the case above: 0.01, 10000, 1e-4 and 1.
  EXPECT_NEAR(figure.x.log_min, -2, 1e-12);
  EXPECT_NEAR(figure.x.log_max, 4, 1e-12);
  EXPECT_NEAR(figure.y.log_min, -4, 1e-12);
  EXPECT_NEAR(figure.y.log_max, 0, 1e-12);
  ASSERT_EQ(figure.series.size(), 1u);
  EXPECT_EQ(figure.series[0].name, "Total");
  EXPECT_FALSE(figure.series[0].markers);
  EXPECT_EQ(figure.series[0].points, (std::vector<ChartPoint>{{0, 3}, {341, 128}, {1001, 465}}));
}

// Several groups on one chart: the ranges of all, widened to decades as one
// chart widens them, and every curve mapped onto those axes.
TEST_F(ActivityChartFixture, SeveralCurvesShareDecadeWidenedAxes) {
  // Group a from t = 1 to 100 (0.1 to 0.5), b from 0.01 to 10 (1e-2 to
  // 1e-3); c has no value above 1e-10. Together: 0.01 to 100 days widen to
  // 0.01 to 1000 (5 decades of 204.8 units), 1e-3 to 0.5 to 1e-3 to 1
  // (3 decades of 170.67 units).
  WriteAct(ActFile({"a", "b", "c"}, {{0.01, {0, 1e-2, 0, 1}},
                                     {1, {0.1, 5e-3, 0, 1}},
                                     {10, {0.3, 1e-3, 0, 1}},
                                     {100, {0.5, 0, 0, 1}}}));
  ReadBackList lists[6]{};
  std::vector<ActivityCurve> curves;
  for (int k = 1; k <= 3; ++k) {
    const ReadBackRange range =
        ReadActivityColumn(files_, "MODEL1", k, lists[2 * k - 2], lists[2 * k - 1]);
    curves.push_back({std::string(1, static_cast<char>('A' + k - 1)), &lists[2 * k - 2],
                      &lists[2 * k - 1], range});
  }
  EXPECT_EQ(curves[0].range.n, 3);
  EXPECT_EQ(curves[1].range.n, 3);
  EXPECT_EQ(curves[2].range.n, 0);

  const ChartFigure figure = ActivityFigure("MODEL1", curves);
  EXPECT_EQ(figure.title, "MODEL1");
  EXPECT_NEAR(figure.x.log_min, -2, 1e-12);
  EXPECT_NEAR(figure.x.log_max, 3, 1e-12);
  EXPECT_NEAR(figure.y.log_min, -3, 1e-12);
  EXPECT_NEAR(figure.y.log_max, 0, 1e-12);
  ASSERT_EQ(figure.series.size(), 3u);
  // x = 204.8 per decade above 0.01; y = 512 - 170.67 per decade above 1e-3.
  EXPECT_EQ(figure.series[0].name, "A");
  EXPECT_EQ(figure.series[0].points, (std::vector<ChartPoint>{{410, 171}, {614, 89}, {819, 51}}));
  EXPECT_EQ(figure.series[1].points, (std::vector<ChartPoint>{{0, 341}, {410, 393}, {614, 512}}));
  EXPECT_TRUE(figure.series[2].points.empty());

  // One curve alone gives the figure its own chart gives.
  ChartFigure drawn;
  ChartDevice with_figure{area_, gfx_, screen_, &drawn};
  PlotCompartment(with_figure, files_, "MODEL1", "a", 1, 20, times_, values_);
  EXPECT_EQ(ActivityFigure("A Retention", std::span(curves).first(1)), drawn);
}

}  // namespace
}  // namespace zarnel
