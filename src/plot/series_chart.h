// A log-log line chart of several series, with decade grid, decade labels
// and a legend, as a picture for the image renderer (chart_image.h).
#pragma once

#include <string>
#include <vector>

#include "plot/drawing.h"

namespace zarnel {

// One curve: points (x, y); points with x <= 0 or y <= 0 are left out.
struct ChartSeries {
  std::string name;  // legend text (code-page-437 bytes)
  std::vector<double> x;
  std::vector<double> y;
};

// Most decades the y axis shows below the highest value.
inline constexpr int kChartMaxDecades = 12;

// The chart of `series` in the logical drawing space: axes from the decade
// below the least to the decade above the greatest positive value (y at
// most kChartMaxDecades decades deep), one colour per series, legend at the
// top right. A series without positive points is named in the legend only.
Drawing LogLogChart(const std::vector<ChartSeries>& series);

}  // namespace zarnel
