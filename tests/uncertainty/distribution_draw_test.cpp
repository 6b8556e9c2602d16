#include "uncertainty/distribution_draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zarnel {
namespace {

Distribution Lognormal(double median, double gsd) {
  Distribution d;
  d.kind = DistributionKind::Lognormal;
  d.median = median;
  d.gsd = gsd;
  return d;
}

Distribution Uniform(double low, double high) {
  Distribution d;
  d.kind = DistributionKind::Uniform;
  d.low = low;
  d.high = high;
  return d;
}

Distribution Triangular(double low, double mode, double high) {
  Distribution d;
  d.kind = DistributionKind::Triangular;
  d.low = low;
  d.mode = mode;
  d.high = high;
  return d;
}

Distribution Truncated(Distribution d, double low, double high) {
  d.truncated = true;
  d.truncate_low = low;
  d.truncate_high = high;
  return d;
}

TEST(DistributionDraw, QuantilesMatchTheClosedForms) {
  // Closed forms: lognormal median m GSD g at Phi(z) is m g^z (Phi(1) =
  // 0.841344746068542948585232545632, Phi(-2) = 0.022750131948179207200282637166
  // from the error function); uniform lo + u (hi - lo); triangular
  // lo + sqrt(u (hi - lo)(mode - lo)) up to F(mode), else
  // hi - sqrt((1 - u)(hi - lo)(hi - mode)). Tolerance: Boost.Math's
  // quantiles are accurate to a few units in the last place.
  struct Case {
    Distribution d;
    double u;
    double expected;
  } cases[] = {
      {Lognormal(0.3, 2), 0.5, 0.3},
      {Lognormal(0.3, 2), 0.841344746068542948585232545632, 0.6},
      {Lognormal(5, 1.5), 0.022750131948179207200282637166, 5 / 2.25},
      {Uniform(2, 6), 0.25, 3},
      {Uniform(0, 1e-3), 1e-9, 1e-12},
      {Triangular(1, 2, 5), 0.1, 1 + std::sqrt(0.1 * 4 * 1)},
      {Triangular(1, 2, 5), 0.25, 2},
      {Triangular(1, 2, 5), 0.9, 5 - std::sqrt(0.1 * 4 * 3)},
      {Triangular(0, 0, 1), 0.75, 1 - std::sqrt(0.25)},
      // Truncated uniform: uniform on the overlap. Truncated lognormal,
      // symmetric in ln: the median stays.
      {Truncated(Uniform(0, 10), 2, 4), 0.5, 3},
      {Truncated(Uniform(0, 10), 8, 20), 0.5, 9},
      {Truncated(Lognormal(1, 3), 0.25, 4), 0.5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DrawValue(c.d, c.u), c.expected, 1e-13 * std::fabs(c.expected) + 1e-300)
        << static_cast<int>(c.d.kind) << " u " << c.u;
  }
}

TEST(DistributionDraw, DrawsStayWithinTheTruncation) {
  // The extreme probabilities the designs produce, (k + 1/2) / 2^53.
  const double lowest = 0.5 * 0x1p-53, highest = 1 - 0.5 * 0x1p-53;
  const Distribution cases[] = {Truncated(Lognormal(1, 10), 0.5, 2),
                                Truncated(Lognormal(1e-3, 3), 1e-3, 1e-3 * 1.0000001),
                                Truncated(Triangular(0, 1, 2), 1.999, 5)};
  for (const Distribution& d : cases) {
    for (double u : {lowest, 1e-10, 0.5, 1 - 1e-10, highest}) {
      const double x = DrawValue(d, u);
      EXPECT_GE(x, d.truncate_low) << u;
      EXPECT_LE(x, d.truncate_high) << u;
    }
  }
  // Untruncated lognormal draws at the extremes stay finite and positive.
  EXPECT_GT(DrawValue(Lognormal(1, 3), lowest), 0);
  EXPECT_TRUE(std::isfinite(DrawValue(Lognormal(1, 3), highest)));
}

}  // namespace
}  // namespace zarnel
