#include "plot/chart_figure.h"

#include <charconv>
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

std::vector<double> LinearTicks(const ChartAxis& axis, int count) {
  std::vector<double> ticks;
  const double span = axis.log_max - axis.log_min;
  if (!(span > 0) || !std::isfinite(span) || count < 1) return ticks;
  // The step: 1, 2 or 5 times 10^power, the least that gives at most
  // `count` intervals.
  const int power = static_cast<int>(std::floor(std::log10(span / count)));
  double step = 0;
  double scale = 0;
  int mantissa = 0;
  for (int p = power; step == 0; ++p) {
    for (int m : {1, 2, 5}) {
      const double candidate = m * std::pow(10.0, p);
      if (span / candidate <= count) {
        step = candidate, mantissa = m, scale = std::pow(10.0, p);
        break;
      }
    }
  }
  // Each tick as k * mantissa * 10^power, formed so that a decimal such as
  // 0.3 comes out as the double nearest to it.
  const long long first = static_cast<long long>(std::ceil(axis.log_min / step - 1e-9));
  const long long last = static_cast<long long>(std::floor(axis.log_max / step + 1e-9));
  for (long long k = first; k <= last; ++k) {
    const double units = static_cast<double>(k * mantissa);
    ticks.push_back(scale >= 1 ? units * scale : units / std::round(1 / scale));
  }
  return ticks;
}

std::string TickText(double value) {
  if (value == 0) return "0";
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("?");
  return value < 0 ? "\u2212" + text : text;
}

}  // namespace zarnel
