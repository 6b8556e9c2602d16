#include "plot/series_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/clip.h"
#include "plot/log_scale.h"

namespace zarnel {

namespace {

// The plot area in the drawing space (units); labels go outside it.
constexpr int kLeft = 90;
constexpr int kRight = 1010;
constexpr int kTop = 10;
constexpr int kBottom = 470;
// Text rows are about this many units high and characters this wide.
constexpr int kTextHeight = 16;
constexpr int kCharWidth = 10;

// Distinct colours on black (0x00BBGGRR).
constexpr std::uint32_t kPalette[] = {0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0080FF,
                                      0xFF8080, 0x80FF80, 0x8080FF, 0xFFFFFF, 0x00C0C0};

struct Range {
  int low = 0;   // decade exponent at the low end
  int high = 1;  // decade exponent at the high end
};

}  // namespace

Drawing LogLogChart(const std::vector<ChartSeries>& series) {
  double x_min = std::numeric_limits<double>::infinity(), x_max = 0;
  double y_min = std::numeric_limits<double>::infinity(), y_max = 0;
  for (const ChartSeries& s : series) {
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (!(s.x[i] > 0 && s.y[i] > 0) || !std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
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

  auto px = [&](double x) {
    return kLeft + (std::log10(x) - xr.low) / (xr.high - xr.low) * (kRight - kLeft);
  };
  auto py = [&](double y) {
    return kBottom - (std::log10(y) - yr.low) / (yr.high - yr.low) * (kBottom - kTop);
  };

  Drawing picture;
  const std::uint32_t grid = 0x808080;
  picture.lines.push_back({kLeft, kTop, kRight, kTop, false, kWhite, 1});
  picture.lines.push_back({kLeft, kBottom, kRight, kBottom, false, kWhite, 1});
  picture.lines.push_back({kLeft, kTop, kLeft, kBottom, false, kWhite, 1});
  picture.lines.push_back({kRight, kTop, kRight, kBottom, false, kWhite, 1});
  for (int k = xr.low; k <= xr.high; ++k) {
    const int x = static_cast<int>(std::lround(px(PowerOfTen(k))));
    if (k > xr.low && k < xr.high) picture.lines.push_back({x, kTop, x, kBottom, true, grid, 1});
    const std::string label = DecadeLabel(k);
    const int width = static_cast<int>(label.size()) * kCharWidth;
    picture.texts.push_back(
        {std::min(x - width / 2, kDrawingWidth - width), kBottom + 6, label, kWhite});
  }
  for (int k = yr.low; k <= yr.high; ++k) {
    const int y = static_cast<int>(std::lround(py(PowerOfTen(k))));
    if (k > yr.low && k < yr.high) picture.lines.push_back({kLeft, y, kRight, y, true, grid, 1});
    const std::string label = DecadeLabel(k);
    picture.texts.push_back({kLeft - 8 - static_cast<int>(label.size()) * kCharWidth,
                             y - kTextHeight / 2, label, kWhite});
  }

  const ClipBox box{kLeft, kTop, kRight, kBottom};
  for (std::size_t n = 0; n < series.size(); ++n) {
    const ChartSeries& s = series[n];
    const std::uint32_t colour = kPalette[n % std::size(kPalette)];
    bool have_last = false;
    double last_x = 0, last_y = 0;
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (!(s.x[i] > 0 && s.y[i] > 0) || !std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) {
        have_last = false;
        continue;
      }
      const double x = px(s.x[i]), y = py(s.y[i]);
      if (have_last) {
        double x1 = last_x, y1 = last_y, x2 = x, y2 = y;
        if (ClipLine(box, x1, y1, x2, y2)) {
          picture.lines.push_back({static_cast<int>(std::lround(x1)),
                                   static_cast<int>(std::lround(y1)),
                                   static_cast<int>(std::lround(x2)),
                                   static_cast<int>(std::lround(y2)), false, colour, 2});
        }
      }
      have_last = true;
      last_x = x;
      last_y = y;
    }
    // Legend entry: a short line in the series' colour and the name.
    const int row = kTop + 8 + static_cast<int>(n) * (kTextHeight + 4);
    const int text_x = kRight - 12 - static_cast<int>(s.name.size()) * kCharWidth;
    picture.lines.push_back(
        {text_x - 34, row + kTextHeight / 2, text_x - 6, row + kTextHeight / 2, false, colour, 2});
    picture.texts.push_back({text_x, row, s.name, colour});
  }
  return picture;
}

}  // namespace zarnel
