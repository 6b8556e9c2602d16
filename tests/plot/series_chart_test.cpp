#include "plot/series_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zarnel {
namespace {

// Decade axes around the positive points of every series; points mapped
// into the logical space, the others left out.
TEST(SeriesChart, AxesAroundTheDataAndPointsMapped) {
  const std::vector<DataSeries> series = {
      {"a", {0, 1, 10, 100}, {5, 1, 0.1, 0.01}},  // t = 0 is left out
      {"b", {1, 10}, {0, -1}},                    // nothing positive: legend only
  };
  const ChartFigure figure = LogLogFigure("T", "Activity (Bq)", series);
  EXPECT_EQ(figure.title, "T");
  EXPECT_EQ(figure.x.title, "Time (d)");
  EXPECT_EQ(figure.y.title, "Activity (Bq)");
  EXPECT_EQ(figure.x.log_min, 0);
  EXPECT_EQ(figure.x.log_max, 2);
  EXPECT_EQ(figure.y.log_min, -2);
  EXPECT_EQ(figure.y.log_max, 0);
  ASSERT_EQ(figure.series.size(), 2u);
  EXPECT_EQ(figure.series[0].points, (std::vector<ChartPoint>{{0, 0}, {512, 256}, {1024, 512}}));
  EXPECT_EQ(figure.series[1].name, "b");
  EXPECT_TRUE(figure.series[1].points.empty());
}

TEST(SeriesChart, ValueAxisAtMostTwelveDecadesDeep) {
  const ChartFigure figure = LogLogFigure("T", "Bq", {{"a", {1, 2, 3}, {1, 1e-20, 1e3}}});
  EXPECT_EQ(figure.y.log_max, 3);
  EXPECT_EQ(figure.y.log_min, 3 - kChartMaxDecades);
  // The point far below the axis lies below the logical space.
  EXPECT_GT(figure.series[0].points[1].y, 512);
}

}  // namespace
}  // namespace zarnel

namespace zarnel {
namespace {

// Medians as curves, bands under them: the axes take in the outer band,
// an edge at 0 or far off the chart is held just outside the area.
TEST(SeriesChart, BandsAroundTheMedian) {
  BandSeries s;
  s.name = "X:A";
  s.x = {1, 10, 100};
  s.median = {1, 0.1, 0.01};
  s.inner_low = {0.5, 0.05, 0.005};
  s.inner_high = {2, 0.2, 0.02};
  s.outer_low = {0.1, 0.01, 0};
  s.outer_high = {10, 1, 0.1};
  const ChartFigure figure = LogLogBandFigure("T", "Activity (Bq)", {s}, "5-95 %", "2.5-97.5 %");
  EXPECT_EQ(figure.y.log_min, -3);  // 0.005: the outer band's 0 does not count
  EXPECT_EQ(figure.y.log_max, 1);
  ASSERT_EQ(figure.series.size(), 1u);
  EXPECT_EQ(figure.series[0].name, "X:A");
  ASSERT_EQ(figure.bands.size(), 2u);
  // The outer band first (drawn beneath), named without the column when
  // there is one column.
  EXPECT_EQ(figure.bands[0].name, "2.5-97.5 %");
  EXPECT_EQ(figure.bands[0].level, 1);
  EXPECT_EQ(figure.bands[1].name, "5-95 %");
  EXPECT_EQ(figure.bands[1].level, 0);
  // y of 10^v: 512 - (v + 3) / 4 * 512, to the nearest unit.
  EXPECT_EQ(figure.bands[1].upper, (std::vector<ChartPoint>{{0, 89}, {512, 217}, {1024, 345}}));
  EXPECT_EQ(figure.bands[0].upper[0], (ChartPoint{0, 0}));
  EXPECT_EQ(figure.bands[0].lower[2], (ChartPoint{1024, 520}));  // 0: below the chart
  // Several columns: the bands are named by column too.
  BandSeries t = s;
  t.name = "Y:A";
  const ChartFigure two = LogLogBandFigure("T", "Bq", {s, t}, "inner", "outer");
  ASSERT_EQ(two.bands.size(), 4u);
  EXPECT_EQ(two.bands[1].name, "X:A inner");
  EXPECT_EQ(two.bands[2].name, "Y:A outer");
  EXPECT_EQ(two.bands[3].series, 1);
}

}  // namespace
}  // namespace zarnel
