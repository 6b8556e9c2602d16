#include "plot/retention_chart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/drawing.h"
#include "support/fake_graphics_area.h"
#include "text/screen.h"

namespace zarnel {
namespace {

using ::testing::ElementsAre;
using testing::FakeGraphicsArea;

// The limits the solver passes, each the nearest 32-bit float.
constexpr RetentionLimits kLimits{0.01f, 110000.0f, 1.1e-5f, 1.0f};

struct RetentionChartFixture : ::testing::Test {
  FakeGraphicsArea area;
  RecordingGraphics gfx;
  Screen screen;
  ChartDevice device{area, gfx, screen};

  void Open() {
    OpenRetentionChart(device, kLimits.xmin, kLimits.xmax, kLimits.ymin, kLimits.ymax);
  }
};

// Every call of the empty chart. The coordinates were worked out by hand
// from the chart's mapping with its limits 0.01 to 110000 d and 1.1e-5 to 1
// (32-bit floats): X(t) = (log t - log 0.01) x 1024 / (log 110000 - log 0.01)
// and Y(v) = 512 - (log v - log 1.1e-5) x 512 / (log 1 - log 1.1e-5), rounded
// to the nearest integer; so nx = 6, ny = 4, time lines at x 145 ... 873,
// value lines at y 409 ... 99.
TEST_F(RetentionChartFixture, OpenDrawsTheWholeChartInOrder) {
  Open();
  EXPECT_THAT(area.gfx_calls, ElementsAre(std::vector<int>{40, 2, 78, 24}));
  const std::vector<std::string> expected = {
      "GfxWindow(2)",
      "BrushColor(0)",
      "GfxCLS()",
      "Pen(16777215, 0, 1)",
      "DrawRect(1024, 512)",
      "GfxFont(\"Courier New\", 0, 0, 0, 16777215, 0, 0)",
      "Pen(16777215, 2, 1)",
      "DrawFrom(0, 490)",
      "DrawTextRow(\"10^-2\", 16777216)",
      "DrawLine(145, 512, 145, 0)",
      "DrawFrom(145, 490)",
      "DrawTextRow(\"10^-1\", 16777216)",
      "DrawLine(291, 512, 291, 0)",
      "DrawFrom(291, 490)",
      "DrawTextRow(\"10^0\", 16777216)",
      "DrawLine(436, 512, 436, 0)",
      "DrawFrom(436, 490)",
      "DrawTextRow(\"10^1\", 16777216)",
      "DrawLine(582, 512, 582, 0)",
      "DrawFrom(582, 490)",
      "DrawTextRow(\"10^2\", 16777216)",
      "DrawLine(727, 512, 727, 0)",
      "DrawFrom(727, 490)",
      "DrawTextRow(\"10^3\", 16777216)",
      "DrawLine(873, 512, 873, 0)",
      "DrawFrom(873, 490)",
      "DrawTextRow(\"10^4\", 16777216)",
      "DrawFrom(0, 0)",
      "DrawTextRow(\"10^0\", 16777216)",
      "DrawLine(0, 409, 1024, 409)",
      "DrawFrom(0, 409)",
      "DrawTextRow(\"10^-4\", 16777216)",
      "DrawLine(0, 305, 1024, 305)",
      "DrawFrom(0, 305)",
      "DrawTextRow(\"10^-3\", 16777216)",
      "DrawLine(0, 202, 1024, 202)",
      "DrawFrom(0, 202)",
      "DrawTextRow(\"10^-2\", 16777216)",
      "DrawLine(0, 99, 1024, 99)",
      "DrawFrom(0, 99)",
      "DrawTextRow(\"10^-1\", 16777216)",
      "Pen(16777215, 0, 1)",
      "GfxWindow(3)",
      "GfxWindow(5)",
  };
  EXPECT_EQ(gfx.CallTexts(), expected);
}

// The picture: a solid frame, ten dotted grid lines, twelve labels at their
// positions, no marker yet.
TEST_F(RetentionChartFixture, OpenLeavesFrameDottedGridAndLabels) {
  Open();
  const Drawing& picture = gfx.Picture();
  ASSERT_EQ(picture.rects.size(), 1u);
  EXPECT_EQ(picture.rects[0], (DrawnRect{1024, 512, false, kWhite, 1}));
  ASSERT_EQ(picture.lines.size(), 10u);
  for (const DrawnLine& line : picture.lines) EXPECT_TRUE(line.dotted);
  EXPECT_EQ(picture.lines[0], (DrawnLine{145, 512, 145, 0, true, kWhite, 1}));
  EXPECT_EQ(picture.lines[9], (DrawnLine{0, 99, 1024, 99, true, kWhite, 1}));
  const std::vector<DrawnText> labels = {
      {0, 490, "10^-2"},  {145, 490, "10^-1"}, {291, 490, "10^0"}, {436, 490, "10^1"},
      {582, 490, "10^2"}, {727, 490, "10^3"},  {873, 490, "10^4"}, {0, 0, "10^0"},
      {0, 409, "10^-4"},  {0, 305, "10^-3"},   {0, 202, "10^-2"},  {0, 99, "10^-1"},
  };
  EXPECT_EQ(picture.texts, labels);
  EXPECT_TRUE(picture.ellipses.empty());
}

// The title above the area, the caption below it, the cursor at row 26.
TEST_F(RetentionChartFixture, OpenPrintsTitleAndCaption) {
  Open();
  EXPECT_EQ(screen.RowText(1), std::string(50, ' ') + "T Body Retention" + std::string(14, ' '));
  EXPECT_EQ(screen.RowText(25), std::string(55, ' ') + "Time (d)" + std::string(17, ' '));
  EXPECT_EQ(screen.CursorRow(), 26);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// Markers at positions worked out by hand with the mapping above (t = 1 d,
// R = 0.5: X = 290.85, Y = 31.08; t = 1000 d, R = 0.01: X = 727.13,
// Y = 206.51), and points beyond the limits, which are passed on unclipped.
TEST_F(RetentionChartFixture, PointsAreMarkedAtTheirMappedPositions) {
  struct Case {
    double t, R;
    int x, y;
    const char* why;
  };
  const Case cases[] = {
      {1, 0.5, 291, 31, "a point in the frame"},
      {1000, 0.01, 727, 207, "a point in the frame"},
      {0.01, 1.0, 0, 0, "both upper-left limits"},
      {1, 1e-6, 291, 620, "below ymin: under the frame (y 619.53)"},
      {0.001, 0.5, -145, 31, "before xmin: left of the frame (x -145.43)"},
  };
  Open();
  for (const Case& c : cases) {
    gfx.ClearCalls();
    PlotRetentionPoint(device, kLimits, c.t, c.R);
    EXPECT_THAT(gfx.CallTexts(),
                ElementsAre("DrawFrom(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")",
                            "DrawEllipse(14, 7)"))
        << c.why;
  }
  ASSERT_EQ(gfx.Picture().ellipses.size(), std::size(cases));
  EXPECT_EQ(gfx.Picture().ellipses[0], (DrawnEllipse{291, 31, 14, 7, kWhite}));
}

}  // namespace
}  // namespace zarnel

namespace zarnel {
namespace {

// The figure of the live chart: its limits, and a marker wherever the kit
// drew one; attaching it leaves the calls as they are.
TEST_F(RetentionChartFixture, FigureHoldsTheMarkersAndLeavesTheCallsAlone) {
  Open();
  PlotRetentionPoint(device, kLimits, 1, 0.5);
  PlotRetentionPoint(device, kLimits, 1000, 0.01);
  const std::vector<std::string> without_figure = gfx.CallTexts();

  RecordingGraphics other;
  ChartFigure figure;
  ChartDevice with_figure{area, other, screen, &figure};
  OpenRetentionChart(with_figure, kLimits.xmin, kLimits.xmax, kLimits.ymin, kLimits.ymax);
  PlotRetentionPoint(with_figure, kLimits, 1, 0.5);
  PlotRetentionPoint(with_figure, kLimits, 1000, 0.01);
  EXPECT_EQ(other.CallTexts(), without_figure);

  EXPECT_EQ(figure.title, "T Body Retention");
  EXPECT_EQ(figure.x.title, "Time (d)");
  EXPECT_NEAR(figure.x.log_min, -2, 1e-7);  // 0.01 as a 32-bit float
  EXPECT_NEAR(figure.x.log_max, 5.0413927, 1e-6);
  EXPECT_NEAR(figure.y.log_min, -4.9586073, 1e-6);
  EXPECT_EQ(figure.y.log_max, 0);
  ASSERT_EQ(figure.series.size(), 1u);
  EXPECT_TRUE(figure.series[0].markers);
  EXPECT_EQ(figure.series[0].points, (std::vector<ChartPoint>{{291, 31}, {727, 207}}));
}

// The saved chart widens its axes to whole decades that take in the data
// (a chronic intake's retention of 3.4 Bq per Bq/d, a late retention of
// 1e-9), never reaching more than 12 decades below its top; within the
// live limits it is the live chart. Positions are worked out by hand:
// x = (log t - xmin) / (xmax - xmin) x 1024, y = 512 - (log R - ymin) /
// (ymax - ymin) x 512, rounded.
TEST_F(RetentionChartFixture, TheSavedChartWidensItsAxesToTheData) {
  ChartFigure live;
  ChartDevice with_figure{area, gfx, screen, &live};
  OpenRetentionChart(with_figure, kLimits.xmin, kLimits.xmax, kLimits.ymin, kLimits.ymax);
  PlotRetentionPoint(with_figure, kLimits, 1, 0.5);
  PlotRetentionPoint(with_figure, kLimits, 1000, 0.01);
  struct Case {
    const char* why;
    std::vector<double> t, R;
    double x_min, x_max, y_min, y_max;  // log10 of the limits
    std::vector<ChartPoint> points;
  };
  const double live_x_max = live.x.log_max, live_y_min = live.y.log_min;
  const Case cases[] = {
      {"inside the live limits: the live chart",
       {1, 1000},
       {0.5, 0.01},
       -2,
       live_x_max,
       live_y_min,
       0,
       {{291, 31}, {727, 207}}},
      {"a chronic intake's retention above 1: up to 10^1",
       {1, 10},
       {0.5, 3.4},
       -2,
       live_x_max,
       live_y_min,
       1,
       // y(0.5) = 512 - (-0.30103 + 4.9586073) / 5.9586073 x 512 = 111.80;
       // y(3.4) = 512 - (0.5314789 + 4.9586073) / 5.9586073 x 512 = 40.26;
       // x(10) = 3 / 7.0413927 x 1024 = 436.27.
       {{291, 112}, {436, 40}}},
      {"a late value below 1.1e-5, a time beyond 110000 d",
       {1, 2e5},
       {0.5, 1e-9},
       -2,
       6,
       -9,
       0,
       // x(1) = 2 / 8 x 1024 = 256; x(2e5) = 7.30103 / 8 x 1024 = 934.53;
       // y(0.5) = 512 - 8.69897 / 9 x 512 = 17.13; y(1e-9) = 512.
       {{256, 17}, {935, 512}}},
      {"at most 12 decades below the top; 0 and NaN left out",
       {1, 2, 3, 4},
       {0.5, 1e-30, 0, std::nan("")},
       -2,
       live_x_max,
       -12,
       0,
       // y(0.5) = 512 - 11.69897 / 12 x 512 = 12.84; x(2) = 2.30103 /
       // 7.0413927 x 1024 = 334.62; y(1e-30) = 512 - (-30 + 12) / 12 x 512 =
       // 1280: below the frame.
       {{291, 13}, {335, 1280}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ChartFigure saved = WidenedRetentionFigure(live, c.t, c.R);
    EXPECT_NEAR(saved.x.log_min, c.x_min, 1e-6);
    EXPECT_NEAR(saved.x.log_max, c.x_max, 1e-6);
    EXPECT_NEAR(saved.y.log_min, c.y_min, 1e-6);
    EXPECT_NEAR(saved.y.log_max, c.y_max, 1e-6);
    EXPECT_EQ(saved.title, live.title);
    ASSERT_EQ(saved.series.size(), 1u);
    EXPECT_TRUE(saved.series[0].markers);
    EXPECT_EQ(saved.series[0].points, c.points);
  }
}

// A point within the live limits, on them or outside either axis.
TEST(RetentionLimits, PointsWithinTheLimits) {
  EXPECT_TRUE(WithinRetentionLimits(kLimits, 1, 0.5));
  EXPECT_TRUE(WithinRetentionLimits(kLimits, kLimits.xmin, kLimits.ymax));
  EXPECT_FALSE(WithinRetentionLimits(kLimits, 1, 1.07));
  EXPECT_FALSE(WithinRetentionLimits(kLimits, 1, 1e-6));
  EXPECT_FALSE(WithinRetentionLimits(kLimits, 2e5, 0.5));
  EXPECT_FALSE(WithinRetentionLimits(kLimits, 1, 0));
}

}  // namespace
}  // namespace zarnel
