/*
 * NiceTicks picks evenly stepped ticks covering an interval; TornadoFigure ranks rows by the
 * magnitude of one series, keeps the largest few, copies every series' values and whiskers for
 * those rows, and takes the value axis ends from NiceTicks.
 */
#include "plot/bar_chart.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zarnel {

std::vector<double> NiceTicks(double low, double high) {
  const double span = high - low;
  const double rough = span / 6;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  // For 0 to 3.7 the power is 0.1; steps 0.1 and 0.2 give 37 and 18.5 steps, so 0.5 (7.4 steps) is
  // taken, with ticks 0 to 4.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (span / step <= 8) break;
  }
  std::vector<double> ticks;
  // The 1e-9 keeps a bound already on a tick from adding one more step.
  const double first = std::floor(low / step + 1e-9);
  const double last = std::ceil(high / step - 1e-9);
  for (double k = first; k <= last; ++k) ticks.push_back(k * step + 0.0);
  return ticks;
}

BarFigure TornadoFigure(std::string title, std::string value_title,
                        const std::vector<std::string>& labels,
                        const std::vector<BarSeries>& series, std::size_t rank_by,
                        std::size_t rows) {
  BarFigure figure;
  figure.title = std::move(title);
  figure.value_title = std::move(value_title);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (std::isfinite(series[rank_by].values[i])) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(series[rank_by].values[a]) > std::fabs(series[rank_by].values[b]);
  });
  if (order.size() > rows) order.resize(rows);
  // Starting at 0 keeps 0 on the axis.
  double low = 0, high = 0;
  for (const BarSeries& s : series) {
    BarSeries kept{s.name, {}, {}};
    for (std::size_t i : order) {
      const double v = std::isfinite(s.values[i]) ? s.values[i] : 0.0;
      kept.values.push_back(v);
      low = std::min(low, v);
      high = std::max(high, v);
      if (!s.ranges.empty()) {
        kept.ranges.push_back(s.ranges[i]);
        low = std::min(low, s.ranges[i].first);
        high = std::max(high, s.ranges[i].second);
      }
    }
    figure.series.push_back(std::move(kept));
  }
  for (std::size_t i : order) figure.labels.push_back(labels[i]);
  // All-zero values would leave NiceTicks no span.
  if (!(high > low)) high = low + 1;
  figure.ticks = NiceTicks(low, high);
  figure.low = figure.ticks.front();
  figure.high = figure.ticks.back();
  return figure;
}

}  // namespace zarnel
