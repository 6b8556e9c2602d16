#include "uncertainty/distribution_draw.h"

#include <algorithm>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <cmath>
#include <limits>

namespace zarnel {

namespace {

// The quantile of `kind` (the Boost.Math form of `d`) at u, restricted to
// d's truncation range when it has one.
template <typename Kind>
double TruncatedQuantile(const Kind& kind, const Distribution& d, double u) {
  double p = u;
  if (d.truncated) {
    const auto [least, greatest] = support(kind);
    const double low = boost::math::cdf(kind, std::clamp(d.truncate_low, least, greatest));
    const double high = boost::math::cdf(kind, std::clamp(d.truncate_high, least, greatest));
    p = std::clamp(low + u * (high - low), low, high);
  }
  // Rounding must not carry p to 0 or 1, where a quantile can be infinite.
  p = std::clamp(p, std::numeric_limits<double>::min(), std::nextafter(1.0, 0.0));
  double x = boost::math::quantile(kind, p);
  if (d.truncated) x = std::clamp(x, d.truncate_low, d.truncate_high);
  return x;
}

}  // namespace

double DrawValue(const Distribution& d, double u) {
  switch (d.kind) {
    case DistributionKind::Lognormal:
      return TruncatedQuantile(
          boost::math::lognormal_distribution<double>(std::log(d.median), std::log(d.gsd)), d, u);
    case DistributionKind::Uniform:
      return TruncatedQuantile(boost::math::uniform_distribution<double>(d.low, d.high), d, u);
    case DistributionKind::Triangular:
      return TruncatedQuantile(boost::math::triangular_distribution<double>(d.low, d.mode, d.high),
                               d, u);
  }
  return 0;
}

}  // namespace zarnel
