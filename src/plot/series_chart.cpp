/*
 * Builds log-log ChartFigures from data series. Limits finds the decade ranges that cover every
 * usable point, EmptyFigure sets the titles and axes, and Curve maps each series onto the logical
 * drawing area with those ranges. LogLogFigure does this for plain curves. LogLogBandFigure also
 * takes the band edges into the limits and adds an outer and an inner band before each series'
 * median curve. Points whose x or y is not positive and finite are skipped, except that a band
 * edge with such a y is placed just below the chart.
 */
#include "plot/series_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "plot/drawing.h"
#include "plot/log_scale.h"
#include "plot/retention_chart.h"

namespace zarnel {

namespace {

// This is a pair of decade exponents. The defaults, 0 to 1 (from 1 to 10), stand when there is no
// usable point.
struct Range {
  int low = 0;   // decade exponent at the low end
  int high = 1;  // decade exponent at the high end
};

bool Usable(double x, double y) { return x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y); }

// The decades around every usable point of `curves` ((x, y) pairs).
void Limits(
    const std::vector<std::pair<const std::vector<double>*, const std::vector<double>*>>& curves,
    Range& xr, Range& yr) {
  // x_max starts at 0, so x_max > 0 after the loop means that at least one usable point was seen.
  double x_min = std::numeric_limits<double>::infinity(), x_max = 0;
  double y_min = std::numeric_limits<double>::infinity(), y_max = 0;
  for (const auto& [xs, ys] : curves) {
    for (std::size_t i = 0; i < std::min(xs->size(), ys->size()); ++i) {
      const double x = (*xs)[i], y = (*ys)[i];
      if (!Usable(x, y)) continue;
      x_min = std::min(x_min, x);
      x_max = std::max(x_max, x);
      y_min = std::min(y_min, y);
      y_max = std::max(y_max, y);
    }
  }
  // The ranges are reset so that, with no usable point, both axes show one decade.
  xr = Range{};
  yr = Range{};
  if (x_max > 0) {
    xr = {static_cast<int>(std::floor(std::log10(x_min))),
          static_cast<int>(std::ceil(std::log10(x_max)))};
    yr = {static_cast<int>(std::floor(std::log10(y_min))),
          static_cast<int>(std::ceil(std::log10(y_max)))};
  }
  // When every value lies on one exact power of ten, floor and ceiling agree. For example, all
  // values at 100 give 2 to 2, which widens to 2 to 3, so the axis is never zero wide.
  if (xr.high <= xr.low) xr.high = xr.low + 1;
  if (yr.high <= yr.low) yr.high = yr.low + 1;
  // The y axis is cut to kChartMaxDecades decades below its top. For example, values from 1e-30 to
  // 1e2 give 2 at the top and -10 at the bottom instead of -30.
  yr.low = std::max(yr.low, yr.high - kChartMaxDecades);
}

double MapX(const Range& xr, double x) {
  // A value below the range maps to a negative x, to the left of the chart.
  return (std::log10(x) - xr.low) / (xr.high - xr.low) * kDrawingWidth;
}

double MapY(const Range& yr, double y) {
  // The y axis is flipped, with the low decade at the bottom (kDrawingHeight) and the high one at
  // 0.
  return kDrawingHeight - (std::log10(y) - yr.low) / (yr.high - yr.low) * kDrawingHeight;
}

ChartFigure EmptyFigure(std::string title, std::string value_title, const Range& xr,
                        const Range& yr) {
  ChartFigure figure;
  figure.title = std::move(title);
  figure.x = {static_cast<double>(xr.low), static_cast<double>(xr.high), std::string(kTimeCaption)};
  figure.y = {static_cast<double>(yr.low), static_cast<double>(yr.high), std::move(value_title)};
  return figure;
}

ChartSeries Curve(const std::string& name, const std::vector<double>& xs,
                  const std::vector<double>& ys, const Range& xr, const Range& yr) {
  ChartSeries curve{name, {}, false};
  for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
    if (!Usable(xs[i], ys[i])) continue;
    curve.points.push_back({Nearest(MapX(xr, xs[i])), Nearest(MapY(yr, ys[i]))});
  }
  return curve;
}

}  // namespace

ChartFigure LogLogFigure(std::string title, std::string value_title,
                         const std::vector<DataSeries>& series) {
  std::vector<std::pair<const std::vector<double>*, const std::vector<double>*>> curves;
  for (const DataSeries& s : series) curves.emplace_back(&s.x, &s.y);
  Range xr, yr;
  Limits(curves, xr, yr);
  ChartFigure figure = EmptyFigure(std::move(title), std::move(value_title), xr, yr);
  for (const DataSeries& s : series) figure.series.push_back(Curve(s.name, s.x, s.y, xr, yr));
  return figure;
}

ChartFigure LogLogBandFigure(std::string title, std::string value_title,
                             const std::vector<BandSeries>& series, const std::string& inner_name,
                             const std::string& outer_name) {
  std::vector<std::pair<const std::vector<double>*, const std::vector<double>*>> curves;
  for (const BandSeries& s : series) {
    // Every band edge is paired with the series' x, so the axes take in the bands as well as the
    // median.
    for (const std::vector<double>* y :
         {&s.median, &s.inner_low, &s.inner_high, &s.outer_low, &s.outer_high})
      curves.emplace_back(&s.x, y);
  }
  Range xr, yr;
  Limits(curves, xr, yr);
  ChartFigure figure = EmptyFigure(std::move(title), std::move(value_title), xr, yr);
  // An edge at 0 or beyond the chart lies just outside it: a band is cut
  // by the chart's edge, never lost.
  const double below = kDrawingHeight + 8.0, above = -8.0;
  auto edge = [&](double x, double y) {
    // Clamping keeps far-off edges from producing huge coordinates. For example, an edge two
    // decades below the range would map below kDrawingHeight and is clamped to kDrawingHeight + 8.
    const double mapped = y > 0 && std::isfinite(y) ? MapY(yr, y) : below;
    return ChartPoint{Nearest(MapX(xr, x)), Nearest(std::clamp(mapped, above, below))};
  };
  for (std::size_t s = 0; s < series.size(); ++s) {
    const BandSeries& b = series[s];
    // The series' name goes before the band names only when there are several series.
    const std::string prefix = series.size() > 1 ? b.name + " " : "";
    // For each series, the outer band (level 1) is added before the inner one (level 0), and the
    // median curve follows both.
    for (int level : {1, 0}) {
      ChartBand band;
      band.name = prefix + (level == 0 ? inner_name : outer_name);
      band.series = static_cast<int>(s);
      band.level = level;
      const std::vector<double>& low = level == 0 ? b.inner_low : b.outer_low;
      const std::vector<double>& high = level == 0 ? b.inner_high : b.outer_high;
      // Points are taken up to the shortest of x, low and high.
      for (std::size_t i = 0; i < b.x.size() && i < low.size() && i < high.size(); ++i) {
        // A point whose x is not positive and finite has no place on a log axis, so it is skipped.
        if (!(b.x[i] > 0) || !std::isfinite(b.x[i])) continue;
        band.lower.push_back(edge(b.x[i], low[i]));
        band.upper.push_back(edge(b.x[i], high[i]));
      }
      figure.bands.push_back(std::move(band));
    }
    // Unlike the band edges, the median goes through Curve, which drops unusable points.
    figure.series.push_back(Curve(b.name, b.x, b.median, xr, yr));
  }
  return figure;
}

}  // namespace zarnel
