#include "fit/intake_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zarnel {
namespace {

using ::testing::HasSubstr;

// Three detected values of one intake with different scattering factors.
LinearFitProblem ThreeValues() {
  LinearFitProblem p;
  p.observations = {
      {120, std::log(1.5), false}, {80, std::log(2.0), false}, {45, std::log(1.3), false}};
  p.known = {0, 0, 0};
  p.unit = {{0.1, 0.05, 0.03}};
  return p;
}

// The closed form, written out here from its definition: ln I = sum w ln(M/m)
// / sum w with w = 1/(ln SF)^2, sigma = (sum w)^(-1/2), range I exp(+-z sigma)
// with z = sqrt(2 * 1.92...) = 1.95996...
struct HandFit {
  double intake, low, high;
};
HandFit ByHand(const LinearFitProblem& p) {
  double sum = 0, weight = 0;
  for (std::size_t i = 0; i < p.observations.size(); ++i) {
    const double w = 1 / (p.observations[i].log_sf * p.observations[i].log_sf);
    sum += w * std::log(p.observations[i].value / p.unit[0][i]);
    weight += w;
  }
  const double z = 1.959963984540054;  // the 97.5 % point of the standard normal
  const double intake = std::exp(sum / weight);
  return {intake, intake * std::exp(-z / std::sqrt(weight)),
          intake * std::exp(z / std::sqrt(weight))};
}

TEST(IntakeFit, ClosedFormForOneIntake) {
  const LinearFitProblem p = ThreeValues();
  const HandFit hand = ByHand(p);
  const IntakeEstimate best = MaximiseLikelihood(p);
  EXPECT_NEAR(best.intakes[0], hand.intake, 1e-13 * hand.intake);
  Result<Range> range = ProfileRange(p, best, 0);
  ASSERT_TRUE(range) << range.error().Text();
  EXPECT_NEAR(range->low, hand.low, 1e-13 * hand.low);
  EXPECT_NEAR(range->high, hand.high, 1e-13 * hand.high);
  EXPECT_DOUBLE_EQ(best.neg_log_likelihood,
                   NegLogLikelihood(p.observations, Predictions(p, best.intakes)));
}

// The general path (NLopt in ln I, Boost's root finder on the profile) gives
// the closed form when it applies: a second intake that no measurement
// depends on takes the problem off the closed form without changing it.
// Tolerance: the optimiser stops at steps of 1e-12 in ln I; the roots agree
// to 44 bits.
TEST(IntakeFit, GeneralPathAgreesWithTheClosedForm) {
  LinearFitProblem p = ThreeValues();
  const HandFit hand = ByHand(p);
  p.unit.push_back({0, 0, 0});
  ASSERT_FALSE(ClosedForm(p));
  const IntakeEstimate best = MaximiseLikelihood(p);
  EXPECT_NEAR(best.intakes[0], hand.intake, 1e-9 * hand.intake);
  EXPECT_EQ(best.intakes[1], 0);
  Result<Range> range = ProfileRange(p, best, 0);
  ASSERT_TRUE(range) << range.error().Text();
  EXPECT_NEAR(range->low, hand.low, 1e-9 * hand.low);
  EXPECT_NEAR(range->high, hand.high, 1e-9 * hand.high);
  // Nothing bounds the intake that nothing depends on.
  Result<Range> none = ProfileRange(p, best, 1);
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message, HasSubstr("no measurement depends on the intake"));
}

// Values that fall faster than intake A alone explains would want a negative
// intake B (whose response grows): B is held at 0, A estimated alone, and
// B's range runs from 0.
TEST(IntakeFit, IntakesStayAtOrAboveZero) {
  LinearFitProblem p;
  p.observations = {{10, 0.2, false}, {8, 0.2, false}, {6, 0.2, false}};
  p.known = {0, 0, 0};
  p.unit = {{1, 1, 1}, {0, 1, 2}};
  const IntakeEstimate best = MaximiseLikelihood(p);
  EXPECT_EQ(best.intakes[1], 0);
  const double alone = std::cbrt(10.0 * 8.0 * 6.0);  // equal weights: the geometric mean
  EXPECT_NEAR(best.intakes[0], alone, 1e-9 * alone);
  Result<Range> b = ProfileRange(p, best, 1);
  ASSERT_TRUE(b) << b.error().Text();
  EXPECT_EQ(b->low, 0);
  EXPECT_GT(b->high, 0);
  EXPECT_LT(b->high, alone);
}

// A known part adds to the prediction: with it, the unknown intake explains
// only what is left.
TEST(IntakeFit, KnownIntakesAddToThePrediction) {
  LinearFitProblem p;
  p.observations = {{30, 0.3, false}, {30, 0.3, false}};
  p.known = {10, 20};
  p.unit = {{2, 1}};
  // I = 10 predicts 30 and 30 exactly.
  const IntakeEstimate best = MaximiseLikelihood(p);
  EXPECT_NEAR(best.intakes[0], 10, 1e-9);
  EXPECT_NEAR(NormalisedResidual(p.observations[0], Predictions(p, best.intakes)[0]), 0, 1e-8);
}

// Two exponentials: a fast one that fixes the time since the intake and a
// slow one. Exact values from I = 1000 at tau = -2.5: the profile's
// minimum is there, with z = 0 for every value.
std::vector<double> Response(const std::vector<double>& times, double tau) {
  std::vector<double> r;
  for (double t : times) {
    const double s = t - tau;
    r.push_back(s > 0 ? std::exp(-s) + 0.2 * std::exp(-0.05 * s) : 0.0);
  }
  return r;
}

TEST(IntakeFit, UnknownTimeFromItsProfile) {
  const std::vector<double> times = {1, 2, 4, 8, 16};
  LinearFitProblem p;
  const std::vector<double> truth = Response(times, -2.5);
  for (double r : truth) p.observations.push_back({1000 * r, std::log(1.3), false});
  p.known.assign(times.size(), 0);
  p.unit = {std::vector<double>(times.size(), 0)};
  int calls = 0;
  std::size_t trials = 0;
  const TrialResponses responses =
      [&](const std::vector<double>& taus) -> Result<std::vector<std::vector<double>>> {
    ++calls;
    trials += taus.size();
    std::vector<std::vector<double>> units;
    for (double tau : taus) units.push_back(Response(times, tau));
    return units;
  };
  Result<TimedFit> fit = FitWithUnknownTime(p, 0, -10, 0, responses);
  ASSERT_TRUE(fit) << fit.error().Text();
  // The refinement stops within 1e-6 of the window's width (10 d).
  EXPECT_NEAR(fit->time_d, -2.5, 2e-5);
  EXPECT_NEAR(fit->best.intakes[0], 1000, 0.1);
  EXPECT_LT(fit->time_range.low, -2.5);
  EXPECT_GT(fit->time_range.high, -2.5);
  EXPECT_LE(fit->ranges[0].low, 1000);
  EXPECT_GE(fit->ranges[0].high, 1000);
  // Trial times come in few batches (each one solution of the model).
  EXPECT_EQ(calls, fit->batches);
  EXPECT_LE(calls, 20);
  EXPECT_EQ(trials, static_cast<std::size_t>(fit->trial_times));
}

TEST(IntakeFit, UnknownTimeRefusedWhenNoTimeCanExplainTheData) {
  LinearFitProblem p;
  p.observations = {{5, 0.3, false}};
  p.known = {0};
  p.unit = {{0}};
  // The measurement at t = 1 comes before every time of the window [2, 5].
  const TrialResponses responses =
      [&](const std::vector<double>& taus) -> Result<std::vector<std::vector<double>>> {
    std::vector<std::vector<double>> units;
    for (double tau : taus) units.push_back(Response({1}, tau));
    return units;
  };
  Result<TimedFit> fit = FitWithUnknownTime(p, 0, 2, 5, responses);
  ASSERT_FALSE(fit);
  EXPECT_THAT(fit.error().message, HasSubstr("no intake time in the window"));
}

}  // namespace
}  // namespace zarnel
