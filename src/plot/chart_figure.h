// What a saved chart image shows: the title, the two logarithmic axes with
// their titles, and the named curves in the logical 1024 x 512 space. The
// chart functions fill it from the same numbers they pass to the graphics
// kit, so an image shows the curves exactly where the record has them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnel {

// A point of the logical drawing space (units; (0, 0) top left, y down).
struct ChartPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ChartPoint&) const = default;
};

// The shape of a series' markers.
enum class ChartMarker {
  Ellipse,           // an open ellipse (the legacy point marker)
  Dot,               // a filled circle: a measured value
  OpenDownTriangle,  // an open triangle pointing down: a result below a detection limit
};

// A vertical bar at x from y_low to y_high (logical units, y down): a band
// of values a point may take.
struct ChartBar {
  int x = 0;
  int y_low = 0;   // the lower value's position (the larger y)
  int y_high = 0;  // the higher value's position
  bool operator==(const ChartBar&) const = default;
};

// One curve: its name for the legend and its points.
struct ChartSeries {
  std::string name;                           // code-page-437 text, e.g. "Lli_Cont", "Total"
  std::vector<ChartPoint> points;             // in drawing order
  bool markers = false;                       // true: a marker per point; false: a joined line
  ChartMarker marker = ChartMarker::Ellipse;  // the markers' shape
  std::vector<ChartBar> bars{};               // bands drawn in the series' colour
  int colour = -1;        // draw in the colour of series number `colour`; -1: its own number
  bool in_legend = true;  // false: no entry in the legend
  bool operator==(const ChartSeries&) const = default;
};

enum class AxisScale { Log, Linear };

// An axis: its limits, the lower limit at the left (time) or bottom (value)
// edge of the logical space. A logarithmic axis holds the base-10
// logarithms of its limits; a linear one the limits themselves (in the same
// two fields).
struct ChartAxis {
  double log_min = 0;
  double log_max = 0;
  std::string title;  // e.g. "Time (d)", "Fraction of intake"
  AxisScale scale = AxisScale::Log;
  bool operator==(const ChartAxis&) const = default;
};

// A shaded band between two edges at the same x positions, drawn under the
// curves in a tint of the colour of the curve `series` (an index into
// ChartFigure::series): the wider the band, the paler its tint.
struct ChartBand {
  std::string name;               // legend text, e.g. "5-95 %"
  int series = 0;                 // the curve whose colour it takes
  int level = 0;                  // 0: the inner band (strong tint), 1: the outer one (pale)
  std::vector<ChartPoint> lower;  // in drawing order
  std::vector<ChartPoint> upper;  // the same x positions
  bool operator==(const ChartBand&) const = default;
};

struct ChartFigure {
  std::string title;  // code-page-437 text, e.g. "T Body Retention"
  ChartAxis x;        // time (days)
  ChartAxis y;        // activity or retention
  std::vector<ChartSeries> series;
  std::vector<ChartBand> bands = {};  // drawn first, in order
  bool operator==(const ChartFigure&) const = default;
};

// The value-axis titles: what the activities are per unit of. An acute
// intake gives fractions of the intake; a chronic one (input rates Po
// acting for CTOUT days) gives Bq per Bq/d of intake rate.
std::string ActivityAxisTitle(bool chronic_intake);   // "Fraction of intake"
std::string RetentionAxisTitle(bool chronic_intake);  // "Retention (fraction of intake)"

// The whole powers of ten k with 10^k within the axis's limits (a limit
// within 1e-9 decades of a power counts as that power), ascending; none
// when the limits are not ascending.
std::vector<int> AxisDecades(const ChartAxis& axis);

// Where the value 10^log lies along the axis, as a fraction of its length
// from the lower limit (0) to the upper one (1); on a linear axis, where the
// value `log` itself lies.
double AxisFraction(const ChartAxis& axis, double log);

// The ticks of a linear axis: whole multiples of a step of 1, 2 or 5 times a
// power of ten, about `count` of them within the limits, ascending.
std::vector<double> LinearTicks(const ChartAxis& axis, int count = 8);

// A tick value as text: the shortest plain decimal that reads back to it,
// with a true minus sign ("\u2212") before a negative value.
std::string TickText(double value);

}  // namespace zarnel
