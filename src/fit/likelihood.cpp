#include "fit/likelihood.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <limits>
#include <numbers>

namespace zarnel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Below this x, Phi(x) (about 1e-300 here) is taken from its asymptotic
// series instead of erfc, which would run into the least double.
constexpr double kTailStart = -37;
// ln(2 pi) / 2.
const double kHalfLogTwoPi = 0.5 * std::log(2 * std::numbers::pi);

}  // namespace

double CombinedLogSf(double sf, double counting_sd) {
  const double log_sf = std::log(sf);
  return std::sqrt(std::log1p(counting_sd * counting_sd) + log_sf * log_sf);
}

double LogNormalCdf(double x) {
  // Above 0, Phi is near 1: ln(1 - Q) with Q the upper tail keeps its digits.
  if (x > 0) return std::log1p(-0.5 * boost::math::erfc(x / std::numbers::sqrt2));
  if (x >= kTailStart) return std::log(0.5 * boost::math::erfc(-x / std::numbers::sqrt2));
  // Phi(x) = phi(x) / |x| * (1 - 1/x^2 + 3/x^4 - 15/x^6 + ...); at |x| >= 37
  // eight terms leave out less than 1e-17 of the sum.
  const double inverse_square = 1 / (x * x);
  double term = 1, sum = 1;
  for (int k = 1; k <= 8; ++k) {
    term *= -(2 * k - 1) * inverse_square;
    sum += term;
  }
  return -0.5 * x * x - std::log(-x) - kHalfLogTwoPi + std::log(sum);
}

LikelihoodTerm ObservationTerm(const Observation& observation, double prediction) {
  const double log_value = std::log(observation.value);
  const double s = observation.log_sf;
  if (!observation.below_limit) {
    if (!(prediction > 0)) return {kInfinity, 0};
    const double z = (log_value - std::log(prediction)) / s;
    return {log_value + std::log(s) + kHalfLogTwoPi + 0.5 * z * z, -z / s};
  }
  if (!(prediction > 0)) return {0, 0};
  const double u = (log_value - std::log(prediction)) / s;
  const double log_cdf = LogNormalCdf(u);
  // d(-ln Phi(u)) / d ln P = phi(u) / Phi(u) / s, the ratio taken in logs so
  // that it stays finite far in the tail.
  const double log_density = -0.5 * u * u - kHalfLogTwoPi;
  return {-log_cdf, std::exp(log_density - log_cdf) / s};
}

double NormalisedResidual(const Observation& observation, double prediction) {
  return (std::log(observation.value) - std::log(prediction)) / observation.log_sf;
}

double NegLogLikelihood(std::span<const Observation> observations,
                        std::span<const double> predictions) {
  double sum = 0;
  for (std::size_t i = 0; i < observations.size(); ++i)
    sum += ObservationTerm(observations[i], predictions[i]).neg_log_likelihood;
  return sum;
}

double ProfileRise95() {
  const boost::math::chi_squared one(1);
  return 0.5 * boost::math::quantile(one, 0.95);
}

GoodnessOfFit TestFit(std::span<const Observation> observations,
                      std::span<const double> predictions, int fitted_parameters) {
  GoodnessOfFit fit;
  int detected = 0;
  for (std::size_t i = 0; i < observations.size(); ++i) {
    if (observations[i].below_limit) continue;
    ++detected;
    const double z = NormalisedResidual(observations[i], predictions[i]);
    fit.chi2 += z * z;
  }
  fit.dof = detected - fitted_parameters;
  if (fit.dof >= 1 && std::isfinite(fit.chi2)) {
    const boost::math::chi_squared distribution(fit.dof);
    fit.p_value = boost::math::cdf(boost::math::complement(distribution, fit.chi2));
  }
  return fit;
}

}  // namespace zarnel
