#include "plot/series_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/drawing.h"
#include "plot/log_scale.h"
#include "plot/retention_chart.h"

namespace zarnel {

namespace {

struct Range {
  int low = 0;   // decade exponent at the low end
  int high = 1;  // decade exponent at the high end
};

bool Usable(double x, double y) { return x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y); }

}  // namespace

ChartFigure LogLogFigure(std::string title, std::string value_title,
                         const std::vector<DataSeries>& series) {
  double x_min = std::numeric_limits<double>::infinity(), x_max = 0;
  double y_min = std::numeric_limits<double>::infinity(), y_max = 0;
  for (const DataSeries& s : series) {
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (!Usable(s.x[i], s.y[i])) continue;
      x_min = std::min(x_min, s.x[i]);
      x_max = std::max(x_max, s.x[i]);
      y_min = std::min(y_min, s.y[i]);
      y_max = std::max(y_max, s.y[i]);
    }
  }
  Range xr, yr;
  if (x_max > 0) {
    xr = {static_cast<int>(std::floor(std::log10(x_min))),
          static_cast<int>(std::ceil(std::log10(x_max)))};
    yr = {static_cast<int>(std::floor(std::log10(y_min))),
          static_cast<int>(std::ceil(std::log10(y_max)))};
  }
  if (xr.high <= xr.low) xr.high = xr.low + 1;
  if (yr.high <= yr.low) yr.high = yr.low + 1;
  yr.low = std::max(yr.low, yr.high - kChartMaxDecades);

  ChartFigure figure;
  figure.title = std::move(title);
  figure.x = {static_cast<double>(xr.low), static_cast<double>(xr.high), std::string(kTimeCaption)};
  figure.y = {static_cast<double>(yr.low), static_cast<double>(yr.high), std::move(value_title)};
  for (const DataSeries& s : series) {
    ChartSeries curve{s.name, {}, false};
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (!Usable(s.x[i], s.y[i])) continue;
      const double x = (std::log10(s.x[i]) - xr.low) / (xr.high - xr.low) * kDrawingWidth;
      const double y =
          kDrawingHeight - (std::log10(s.y[i]) - yr.low) / (yr.high - yr.low) * kDrawingHeight;
      curve.points.push_back({Nearest(x), Nearest(y)});
    }
    figure.series.push_back(std::move(curve));
  }
  return figure;
}

}  // namespace zarnel
