/*
 * Tests the chart figure's axis helpers: the decades AxisDecades finds between log limits, the
 * value-axis titles, and the round ticks and tick text of linear axes; each case names its reason
 * or bound in failure messages.
 */
#include "plot/chart_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zarnel {
namespace {

TEST(ChartFigure, DecadesWithinTheLimits) {
  struct Case {
    double log_min;
    double log_max;
    std::vector<int> decades;
    const char* why;
  };
  const Case cases[] = {
      {-2, 4, {-2, -1, 0, 1, 2, 3, 4}, "both ends on decades"},
      {std::log10(0.01f),
       std::log10(110000.0f),
       {-2, -1, 0, 1, 2, 3, 4, 5},
       "the live chart's float limits"},
      {std::log10(1.1e-5), 0, {-4, -3, -2, -1, 0}, "lower limit above a decade"},
      {-2 + 1e-12, 4 - 1e-12, {-2, -1, 0, 1, 2, 3, 4}, "limits a hair off their decades"},
      {-1.5, -1.2, {}, "no decade inside"},
      {0, 0, {}, "no span"},
      {3, 1, {}, "limits the wrong way round (a chart without rows)"},
      {NAN, 1, {}, "not a number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AxisDecades(ChartAxis{c.log_min, c.log_max, ""}), c.decades) << c.why;
  }
}

TEST(ChartFigure, ValueAxisTitlesSayTheUnit) {
  EXPECT_EQ(ActivityAxisTitle(false), "Fraction of intake");
  EXPECT_EQ(ActivityAxisTitle(true), "Bq per Bq/d");
  EXPECT_EQ(RetentionAxisTitle(false), "Retention (fraction of intake)");
  EXPECT_EQ(RetentionAxisTitle(true), "Retention (Bq per Bq/d)");
}

// Round ticks of a linear axis: steps of 1, 2 or 5 times a power of ten, at
// most 8 intervals, decimals as the doubles nearest to them.
TEST(ChartFigure, LinearTicksAreRoundNumbers) {
  struct Case {
    double min, max;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0, 42, {0, 10, 20, 30, 40}},
      {-30, 0.5, {-30, -25, -20, -15, -10, -5, 0}},
      {0.1, 0.4, {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4}},
      {1e6, 3e6, {1e6, 1.5e6, 2e6, 2.5e6, 3e6}},
      {5, 5, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinearTicks(ChartAxis{c.min, c.max, "", AxisScale::Linear}), c.ticks) << c.min;
  }
  EXPECT_EQ(TickText(0), "0");
  EXPECT_EQ(TickText(0.15), "0.15");
  // Negative numbers take the minus sign U+2212, not a hyphen.
  EXPECT_EQ(TickText(-30), "\u221230");
  // Large and small values are written out in full decimals, never in exponent form.
  EXPECT_EQ(TickText(1e6), "1000000");
  EXPECT_EQ(TickText(2.5e-7), "0.00000025");
}

}  // namespace
}  // namespace zarnel
