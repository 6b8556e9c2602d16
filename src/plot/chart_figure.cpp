#include "plot/chart_figure.h"

#include <cmath>

namespace zarnel {

namespace {
// Limits stored as 32- or 64-bit floats lie a little off their powers of ten.
constexpr double kDecadeSlack = 1e-9;  // decades
// Far more decades than any chart has (finite doubles span about 632).
constexpr double kMaxDecades = 1000;
}  // namespace

std::string ActivityAxisTitle(bool chronic_intake) {
  return chronic_intake ? "Bq per Bq/d" : "Fraction of intake";
}

std::string RetentionAxisTitle(bool chronic_intake) {
  return chronic_intake ? "Retention (Bq per Bq/d)" : "Retention (fraction of intake)";
}

std::vector<int> AxisDecades(const ChartAxis& axis) {
  std::vector<int> decades;
  if (!(axis.log_max > axis.log_min) || axis.log_max - axis.log_min > kMaxDecades) return decades;
  const int first = static_cast<int>(std::ceil(axis.log_min - kDecadeSlack));
  const int last = static_cast<int>(std::floor(axis.log_max + kDecadeSlack));
  for (int k = first; k <= last; ++k) decades.push_back(k);
  return decades;
}

double AxisFraction(const ChartAxis& axis, double log) {
  return (log - axis.log_min) / (axis.log_max - axis.log_min);
}

}  // namespace zarnel
