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
