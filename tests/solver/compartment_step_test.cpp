#include "solver/compartment_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarnel {
namespace {

// Reference values: closed forms of dA/dt = P0 - lambda * A evaluated with
// 30-digit decimal arithmetic (Python mpmath), or exact binary arithmetic
// where the case says "exact". The step may differ from them by a few
// rounding errors (relative 4e-16), more where its formula cancels.
TEST(CompartmentStep, CheckValues) {
  const struct {
    const char* what;
    double A0, P0, lambda, dt;
    double A, I;
    double tolerance = 4e-16;  // relative
  } cases[] = {
      {"no removal (exact)", 2, 3, 0, 1, 5, 3.5},
      {"zero step (exact)", 2, 3, 1, 0, 2, 0},
      // A = exp(-0.6931471), I = (1 - A) / 0.6931471.
      {"half-life decay", 1, 0, 0.6931471, 1, 0.500000040279974277, 0.721347546170251196},
      // q = 10, A = 10 (1 - exp(-0.2)), I = (2 - A) / 0.1.
      // I = ((1 - e)(0 - 10) + 2) / 0.1 loses about 4 bits to cancellation.
      {"filling from empty", 0, 1, 0.1, 2, 1.81269246922018141, 1.87307530779818587, 4e-15},
      // c = 50 exactly: still the exponential, A = exp(-50).
      {"c = 50", 1, 0, 50, 1, 1.92874984796391778e-22, 0.02},
      // c > 50: A = P0 / lambda, I = ((c - 1) q + A0) / lambda (exact).
      {"c > 50, no inflow", 1, 0, 100, 1, 0, 0.01},
      {"c > 50, inflow", 5, 3, 100, 1, 0.03, (99 * 0.03 + 5) / 100},
      // c = 1e-12: A = exp(-c) + (1 - c/2), I = (1 - c/2) + 1/2 to first order.
      {"series", 1, 1, 1e-12, 1, 1.9999999999985, 1.4999999999995},
  };
  for (const auto& c : cases) {
    const StepResult r = CompartmentStep(c.A0, c.P0, c.lambda, c.dt);
    EXPECT_NEAR(r.A, c.A, std::abs(c.A) * c.tolerance) << c.what;
    EXPECT_NEAR(r.I, c.I, std::abs(c.I) * c.tolerance) << c.what;
  }
}

TEST(CompartmentStep, HalfLifeStepEndsJustAboveOneHalf) {
  EXPECT_GT(CompartmentStep(1, 0, 0.6931471, 1).A, 0.5);
}

TEST(CompartmentStep, SeriesLimitBelongsToTheExponentialBranch) {
  // With A0 = 1, P0 = 0 the series gives I = (1 - c/2) * dt exactly as
  // rounded; the exponential gives (1 - exp(-c)) / lambda, whose cancellation
  // leaves an error of order 1e-7 at c = 2.328e-10.
  const double series = 1 - kSeriesLimit * 0.5;
  const StepResult at = CompartmentStep(1, 0, kSeriesLimit, 1);
  EXPECT_NE(at.I, series);
  EXPECT_NEAR(at.I, series, 1e-6);

  const double below = std::nextafter(kSeriesLimit, 0.0);
  EXPECT_EQ(CompartmentStep(1, 0, below, 1).I, 1 - below * 0.5);
}

TEST(CompartmentStep, EquilibriumAboveFifty) {
  // Just above c = 50 the start activity is gone; at 50 it is not.
  EXPECT_EQ(CompartmentStep(1, 0, std::nextafter(50.0, 100.0), 1).A, 0);
  EXPECT_GT(CompartmentStep(1, 0, 50, 1).A, 0);
  EXPECT_EQ(CompartmentStep(7, 3, 60, 1).A, 3.0 / 60);
}

TEST(CompartmentStep, FlushesSmallEndActivityButNotTheIntegral) {
  const StepResult tiny = CompartmentStep(1e-30, 0, 0, 2);
  EXPECT_EQ(tiny.A, 0);
  EXPECT_EQ(tiny.I, 2e-30);

  EXPECT_EQ(CompartmentStep(1e-25, 0, 0, 1).A, 1e-25);
  EXPECT_EQ(CompartmentStep(std::nextafter(1e-25, 0.0), 0, 0, 1).A, 0);
  EXPECT_EQ(CompartmentStep(-1, 0, 0, 1).A, 0);  // negative values too
}

}  // namespace
}  // namespace zarnel
