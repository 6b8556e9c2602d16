// A log-log line chart of several data series, as a figure for the image
// renderer (plot/image/chart_image.h): decade axes around the data, one
// colour per series, a legend.
#pragma once

#include <string>
#include <vector>

#include "plot/chart_figure.h"

namespace zarnel {

// One curve: points (x, y); points with x <= 0 or y <= 0 are left out.
struct DataSeries {
  std::string name;  // legend text (code-page-437 bytes)
  std::vector<double> x;
  std::vector<double> y;
};

// Most decades the y axis shows below the highest value.
inline constexpr int kChartMaxDecades = 12;

// The chart of `series` titled `title`: axes from the decade below the least
// to the decade above the greatest positive value (y at most
// kChartMaxDecades decades deep), x titled "Time (d)", y titled
// `value_title` (e.g. "Activity (Bq)"). A series without positive points is
// named in the legend only.
ChartFigure LogLogFigure(std::string title, std::string value_title,
                         const std::vector<DataSeries>& series);

}  // namespace zarnel
