// A chart of measurements against fitted curves, for the image renderer
// (plot/image/chart_image.h): time in days on a linear axis, values on a
// logarithmic one; per quantity, in one colour, the fitted curve, each
// detected value as a dot with a bar over the band it may be expected in,
// and each result below its detection limit as an open triangle pointing
// down, at the limit.
#pragma once

#include <string>
#include <vector>

#include "plot/chart_figure.h"

namespace zarnel {

// One measured quantity: its fitted curve and its measurements.
struct MeasuredQuantity {
  std::string name;             // legend text (code-page-437 bytes)
  std::vector<double> curve_t;  // days
  std::vector<double> curve_y;  // values; points with y <= 0 are left out
  struct Point {
    double t = 0;         // days
    double value = 0;     // the result, or the detection limit
    double band_low = 0;  // the band of the bar (a detected value only)
    double band_high = 0;
    bool below_limit = false;
  };
  std::vector<Point> points;
};

// The chart titled `title` with the value axis titled `value_title`: time
// from the first to the last time of the curves and points; values from the
// decade below the least point or band to the decade above the greatest
// value (the curves may run below it), at most kChartMaxDecades decades. The
// legend names each quantity's curve and says what the dots, bars and
// triangles are.
ChartFigure MeasurementFigure(std::string title, std::string value_title,
                              const std::vector<MeasuredQuantity>& quantities);

}  // namespace zarnel
