/*
 * Tests the bar-chart helpers: NiceTicks against a fixed table of ranges, and TornadoFigure
 * choosing, ordering and filling the rows and axis of a tornado chart from two series.
 */
#include "plot/bar_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zarnel {
namespace {

TEST(BarChart, NiceTicks) {
  struct Case {
    double low, high;
    std::vector<double> ticks;
  } cases[] = {
      {0, 1, {0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}},
      {-2.23, 0.01, {-2.5, -2, -1.5, -1, -0.5, 0, 0.5}},
      {0, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
      {-0.13, 1.12, {-0.2, 0, 0.2, 0.4, 0.6000000000000001, 0.8, 1, 1.2000000000000002}},
      {0, 35, {0, 5, 10, 15, 20, 25, 30, 35}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NiceTicks(c.low, c.high), c.ticks) << c.low << " " << c.high;
}

TEST(BarChart, TornadoKeepsTheLargestMagnitudesFirst) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::string> labels = {"a", "b", "c", "d", "e"};
  BarSeries local{"local", {0.1, -2, none, 0.5, -0.5}, {}};
  BarSeries other{"other", {1, 2, 3, 4, none}, {{0, 1.5}, {1, 3}, {2, 4}, {3, 5}, {0, 0}}};
  // The expectations show rows ranked by the first series and three kept: b, d, e.
  const BarFigure figure = TornadoFigure("T", "v", labels, {local, other}, 0, 3);
  // |-2| > |0.5| = |-0.5| (ties in label order) > 0.1; c has no value.
  EXPECT_EQ(figure.labels, (std::vector<std::string>{"b", "d", "e"}));
  EXPECT_EQ(figure.series[0].values, (std::vector<double>{-2, 0.5, -0.5}));
  // At b, d and e the second series holds 2, 4 and NaN.
  EXPECT_EQ(figure.series[1].values, (std::vector<double>{2, 4, 0}));  // none drawn as 0
  EXPECT_EQ(figure.series[1].ranges.size(), 3u);
  // The axis takes in every value and range, and 0.
  EXPECT_EQ(figure.low, -2);
  // The top comes from the second series' range {3, 5} at d; the bottom comes from the first
  // series' -2 at b.
  EXPECT_EQ(figure.high, 5);
  EXPECT_EQ(figure.ticks.front(), figure.low);
  EXPECT_EQ(figure.ticks.back(), figure.high);
}

}  // namespace
}  // namespace zarnel
