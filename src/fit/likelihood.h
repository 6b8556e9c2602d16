// The measurement model of bioassay fitting: a measurement is lognormal
// about the model's prediction, with the scattering factor SF as its
// geometric standard deviation (ln M ~ N(ln P, (ln SF)^2)); a result below
// the detection limit counts by the probability of lying below it. Pure
// functions of numbers.
#pragma once

#include <optional>
#include <span>

namespace zarnel {

// One measurement as the likelihood sees it.
struct Observation {
  double value = 0;          // measured value M, or the detection limit DL; > 0
  double log_sf = 0;         // ln SF of the combined error, > 0
  bool below_limit = false;  // true: the result lies below the limit `value`
};

// ln SF of a measurement with scattering factor `sf` (> 1) for the other
// errors and relative counting standard deviation `counting_sd` (>= 0):
// sqrt(ln(1 + counting_sd^2) + (ln sf)^2).
double CombinedLogSf(double sf, double counting_sd);

// ln Phi(x), Phi the standard normal distribution function; accurate far
// into the lower tail, where Phi itself is below the least double.
double LogNormalCdf(double x);

// One observation's share of -ln L at prediction P (>= 0), and its
// derivative by ln P.
//   detected:   ln M + ln ln SF + ln(2 pi) / 2 + z^2 / 2,  z = (ln M - ln P) / ln SF
//   below DL:   -ln Phi((ln DL - ln P) / ln SF)
// A detected value with P = 0 is impossible: +infinity. A result below the
// limit with P = 0 is certain: 0.
struct LikelihoodTerm {
  double neg_log_likelihood = 0;
  double slope = 0;  // d(-ln L_i) / d(ln P)
};
LikelihoodTerm ObservationTerm(const Observation& observation, double prediction);

// The normalised residual z = (ln M - ln P) / ln SF of a detected value
// (for a result below the limit, the same with DL in place of M).
double NormalisedResidual(const Observation& observation, double prediction);

// -ln L of all observations at the predictions (same length).
double NegLogLikelihood(std::span<const Observation> observations,
                        std::span<const double> predictions);

// Half the 95 % quantile of chi-square with one degree of freedom (1.92...):
// a profile -ln L this far above its minimum bounds a 95 % range.
double ProfileRise95();

// The chi-square test of a fit: chi2 = sum of z^2 over the detected values,
// `dof` = detected values - fitted parameters, p = P(chi2_dof > chi2). No
// p-value when dof < 1: the data cannot test the fit.
struct GoodnessOfFit {
  double chi2 = 0;
  int dof = 0;
  std::optional<double> p_value;
};
GoodnessOfFit TestFit(std::span<const Observation> observations,
                      std::span<const double> predictions, int fitted_parameters);

// The fit is accepted when p >= this.
inline constexpr double kAcceptedP = 0.05;

}  // namespace zarnel
