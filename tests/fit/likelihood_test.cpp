#include "fit/likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zarnel {
namespace {

// ln Phi(x) against mpmath at 40 digits (likelihood_values.py), on both
// sides of the switch from erfc to the asymptotic series at x = -37 and far
// beyond where Phi itself is below the least double. Tolerance: 4 units in
// the last place of the value.
TEST(Likelihood, LogNormalCdfMatchesHighPrecision) {
  const struct {
    double x;
    double log_phi;
  } cases[] = {
      {3, -0.0013508099647481937988},    {0, -0.69314718055994530942},
      {-1.5, -2.705944400823889807},     {-10, -53.231285150512470578},
      {-36.999, -688.99355908884082104}, {-37.001, -689.06761306421308806},
      {-60, -1805.0135606805671387},     {-300, -45006.62273211866336},
  };
  for (const auto& c : cases) {
    const double got = LogNormalCdf(c.x);
    EXPECT_NEAR(got, c.log_phi, 4 * std::numeric_limits<double>::epsilon() * std::fabs(c.log_phi))
        << "x = " << c.x;
  }
}

// The terms of -ln L as the measurement model defines them; the slope by
// ln P against a central difference (step 1e-5 in ln P: error of order
// 1e-10 relative, far below the 1e-7 allowed).
TEST(Likelihood, TermsAndTheirSlopes) {
  const double s = std::log(1.8);
  const Observation detected{250.0, s, false};
  const Observation below{40.0, s, true};
  const double half_log_two_pi = 0.5 * std::log(2 * std::numbers::pi);

  // At P = M only the constant part remains.
  EXPECT_DOUBLE_EQ(ObservationTerm(detected, 250.0).neg_log_likelihood,
                   std::log(250.0) + std::log(s) + half_log_two_pi);
  const double z = (std::log(250.0) - std::log(100.0)) / s;
  EXPECT_DOUBLE_EQ(NormalisedResidual(detected, 100.0), z);
  EXPECT_DOUBLE_EQ(ObservationTerm(detected, 100.0).neg_log_likelihood,
                   std::log(250.0) + std::log(s) + half_log_two_pi + 0.5 * z * z);
  // A limit at the prediction: half the probability lies below it.
  EXPECT_DOUBLE_EQ(ObservationTerm(below, 40.0).neg_log_likelihood, std::log(2.0));

  for (const Observation& o : {detected, below}) {
    for (double p : {1e-3, 10.0, 40.0, 250.0, 1e5, 1e40}) {
      const double h = 1e-5;
      const double up = ObservationTerm(o, p * std::exp(h)).neg_log_likelihood;
      const double down = ObservationTerm(o, p * std::exp(-h)).neg_log_likelihood;
      const double slope = ObservationTerm(o, p).slope;
      EXPECT_NEAR(slope, (up - down) / (2 * h), 1e-7 * std::max(1.0, std::fabs(slope)))
          << (o.below_limit ? "below" : "detected") << " at P = " << p;
    }
  }
  // No prediction: a detected value is impossible, a limit certain.
  EXPECT_EQ(ObservationTerm(detected, 0).neg_log_likelihood,
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(ObservationTerm(below, 0).neg_log_likelihood, 0);
  EXPECT_TRUE(std::isfinite(ObservationTerm(below, 1e300).neg_log_likelihood));
}

// SF from counting and other error: exp(sqrt(ln(1 + sd^2) + (ln SF_B)^2)).
TEST(Likelihood, CombinedScatteringFactor) {
  EXPECT_DOUBLE_EQ(CombinedLogSf(1.6, 0), std::log(1.6));
  // ln(1 + sd^2) = 0.16 and ln SF_B = 0.3 give sqrt(0.25) = 0.5.
  const double sd = std::sqrt(std::exp(0.16) - 1);
  EXPECT_NEAR(CombinedLogSf(std::exp(0.3), sd), 0.5, 1e-15);
}

// The chi-square test against mpmath (likelihood_values.py); dof below 1
// leaves the fit untested; the 95 % profile rise is erfinv(0.95)^2.
TEST(Likelihood, ChiSquareTest) {
  EXPECT_NEAR(ProfileRise95(), 1.9207294103470629792, 1e-15);
  // Observations whose z are 1, 2, ... so that chi2 is what we choose.
  auto observations = [](const std::vector<double>& z) {
    std::vector<Observation> o;
    std::vector<double> p;
    for (double zi : z) {
      o.push_back({std::exp(zi * 0.5), 0.5, false});
      p.push_back(1.0);
    }
    return std::make_pair(o, p);
  };
  const struct {
    std::vector<double> z;
    int parameters;
    int dof;
    double p;
  } cases[] = {
      {{2.5}, 0, 1, std::erfc(2.5 / std::numbers::sqrt2)},  // chi2_1: P(|Z| > 2.5)
      {{3.0, 1.5, -1.0, 0.5, 0.0, 0.0, 0.0, 0.0}, 1, 7, 0.08526927515826927513},  // chi2 = 12.5
  };
  for (const auto& c : cases) {
    auto [o, p] = observations(c.z);
    const GoodnessOfFit fit = TestFit(o, p, c.parameters);
    double chi2 = 0;
    for (double z : c.z) chi2 += z * z;
    EXPECT_NEAR(fit.chi2, chi2, 1e-12);
    EXPECT_EQ(fit.dof, c.dof);
    ASSERT_TRUE(fit.p_value);
    EXPECT_NEAR(*fit.p_value, c.p, 1e-14);
  }
  // Results below a limit add nothing; no degrees of freedom, no p.
  auto [o, p] = observations({1.0, 2.0});
  o[1].below_limit = true;
  const GoodnessOfFit untested = TestFit(o, p, 1);
  EXPECT_DOUBLE_EQ(untested.chi2, 1.0);
  EXPECT_EQ(untested.dof, 0);
  EXPECT_FALSE(untested.p_value);
}

}  // namespace
}  // namespace zarnel
