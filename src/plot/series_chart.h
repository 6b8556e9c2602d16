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

// A median curve with an inner and an outer band around it (e.g. 5-95 %
// and 2.5-97.5 %), all at the same x.
struct BandSeries {
  std::string name;  // legend text of the median (code-page-437 bytes)
  std::vector<double> x;
  std::vector<double> median;
  std::vector<double> inner_low, inner_high;
  std::vector<double> outer_low, outer_high;
};

// The chart of `series` as LogLogFigure draws curves, each median with its
// bands shaded beneath it in its colour; the axes take in the bands too.
// The bands are named in the legend as the series' name (when there are
// several) and `inner_name` or `outer_name`. A band edge at 0 or below lies
// below the chart.
ChartFigure LogLogBandFigure(std::string title, std::string value_title,
                             const std::vector<BandSeries>& series, const std::string& inner_name,
                             const std::string& outer_name);

}  // namespace zarnel
