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

}  // namespace
}  // namespace zarnel
