#include "plot/measurement_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/drawing.h"
#include "plot/log_scale.h"
#include "plot/retention_chart.h"
#include "plot/series_chart.h"

namespace zarnel {

namespace {

bool Positive(double y) { return y > 0 && std::isfinite(y); }

}  // namespace

ChartFigure MeasurementFigure(std::string title, std::string value_title,
                              const std::vector<MeasuredQuantity>& quantities) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double t_min = kInfinity, t_max = -kInfinity;
  double y_low = kInfinity, y_high = 0;
  for (const MeasuredQuantity& q : quantities) {
    for (double t : q.curve_t) t_min = std::min(t_min, t), t_max = std::max(t_max, t);
    for (double y : q.curve_y) {
      if (Positive(y)) y_high = std::max(y_high, y);
    }
    for (const MeasuredQuantity::Point& p : q.points) {
      t_min = std::min(t_min, p.t), t_max = std::max(t_max, p.t);
      for (double y : {p.value, p.band_low, p.band_high}) {
        if (!Positive(y)) continue;
        y_low = std::min(y_low, y);
        y_high = std::max(y_high, y);
      }
    }
  }
  if (!(t_max > t_min)) {
    const double t = std::isfinite(t_min) ? t_min : 0;
    t_min = t - 1, t_max = t + 1;
  }
  if (!(y_high > 0)) y_high = 1;
  if (!(y_low <= y_high)) y_low = y_high;
  int decade_low = static_cast<int>(std::floor(std::log10(y_low)));
  int decade_high = static_cast<int>(std::ceil(std::log10(y_high)));
  if (decade_high <= decade_low) decade_high = decade_low + 1;
  decade_low = std::max(decade_low, decade_high - kChartMaxDecades);

  ChartFigure figure;
  figure.title = std::move(title);
  figure.x = {t_min, t_max, std::string(kTimeCaption), AxisScale::Linear};
  figure.y = {static_cast<double>(decade_low), static_cast<double>(decade_high),
              std::move(value_title)};
  auto x_of = [&](double t) { return Nearest((t - t_min) / (t_max - t_min) * kDrawingWidth); };
  auto y_of = [&](double y) {
    return Nearest(kDrawingHeight -
                   (std::log10(y) - decade_low) / (decade_high - decade_low) * kDrawingHeight);
  };

  bool any_detected = false, any_below = false;
  for (std::size_t k = 0; k < quantities.size(); ++k) {
    const MeasuredQuantity& q = quantities[k];
    const int colour = static_cast<int>(k);
    ChartSeries curve{.name = q.name, .points = {}, .colour = colour};
    for (std::size_t i = 0; i < std::min(q.curve_t.size(), q.curve_y.size()); ++i) {
      if (Positive(q.curve_y[i])) curve.points.push_back({x_of(q.curve_t[i]), y_of(q.curve_y[i])});
    }
    ChartSeries detected{.name = q.name,
                         .points = {},
                         .markers = true,
                         .marker = ChartMarker::Dot,
                         .colour = colour,
                         .in_legend = false};
    ChartSeries below{.name = q.name,
                      .points = {},
                      .markers = true,
                      .marker = ChartMarker::OpenDownTriangle,
                      .colour = colour,
                      .in_legend = false};
    for (const MeasuredQuantity::Point& p : q.points) {
      if (!Positive(p.value)) continue;
      const ChartPoint at{x_of(p.t), y_of(p.value)};
      if (p.below_limit) {
        below.points.push_back(at);
        continue;
      }
      detected.points.push_back(at);
      if (Positive(p.band_low) && Positive(p.band_high))
        detected.bars.push_back({at.x, y_of(p.band_low), y_of(p.band_high)});
    }
    any_detected = any_detected || !detected.points.empty();
    any_below = any_below || !below.points.empty();
    figure.series.push_back(std::move(curve));
    figure.series.push_back(std::move(detected));
    figure.series.push_back(std::move(below));
  }
  // The key to the markers, in the ink's colour: series with no points of
  // their own (the key to the bars has one bar, far outside the logical
  // space, so that its legend entry shows a bar).
  if (any_detected) {
    figure.series.push_back({.name = "measured, bar P\xFASF^\xF1"
                                     "2",
                             .points = {},
                             .markers = true,
                             .marker = ChartMarker::Dot,
                             .bars = {{-kIntegerLimit, 0, 0}},
                             .colour = 0});
  }
  if (any_below) {
    figure.series.push_back({.name = "below the detection limit",
                             .points = {},
                             .markers = true,
                             .marker = ChartMarker::OpenDownTriangle,
                             .colour = 0});
  }
  return figure;
}

}  // namespace zarnel
