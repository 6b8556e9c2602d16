// A horizontal bar chart, as the tornado chart of sensitivities draws it:
// one row per label from the top down, one bar per series in each row,
// measured from 0 along a linear value axis, with an optional range (a
// whisker) on each bar. Plain data for the image renderer
// (plot/image/chart_image.h).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zarnel {

struct BarSeries {
  std::string name;            // legend text (UTF-8)
  std::vector<double> values;  // one per row
  // One per row when given: the (low, high) ends of the bar's whisker.
  std::vector<std::pair<double, double>> ranges;
  bool operator==(const BarSeries&) const = default;
};

struct BarFigure {
  std::string title;                // UTF-8
  std::string value_title;          // the value axis' title, e.g. "d ln y / d ln k"
  std::vector<std::string> labels;  // the rows, from the top (UTF-8)
  std::vector<BarSeries> series;
  double low = 0;             // the value axis' left end
  double high = 1;            // its right end
  std::vector<double> ticks;  // the values with a tick and a label, ascending
  bool operator==(const BarFigure&) const = default;
};

// Ticks at a step of 1, 2 or 5 times a power of ten, the smallest that
// spans high - low in at most eight steps, from the last tick at or below
// `low` to the first at or above `high` (low < high, both finite).
std::vector<double> NiceTicks(double low, double high);

// The tornado chart: the `rows` labels whose values in series `rank_by`
// have the largest magnitude (ties in label order), the largest at the top;
// the axis from the ticks around 0 and every value and range shown.
// Values that are not finite are left out of the ranking.
BarFigure TornadoFigure(std::string title, std::string value_title,
                        const std::vector<std::string>& labels,
                        const std::vector<BarSeries>& series, std::size_t rank_by,
                        std::size_t rows);

}  // namespace zarnel
