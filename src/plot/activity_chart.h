// The activity chart of one source group (or "Total"), read back from the
// activity file of the run and drawn on decade-widened logarithmic axes.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "plot/chart_device.h"
#include "plot/chart_figure.h"
#include "text/file_channel.h"
#include "text/report_times.h"

namespace zarnel {

// Entries 1..kMaxTimes; entry 0 unused.
using ReadBackList = std::array<double, kMaxTimes + 1>;

// The chart's title as the console shows it above the area: the choice in
// word case and " Retention" ("Lli_Cont Retention").
std::string ActivityChartTitle(std::string_view choice);

// What the read-back of one column kept: entries 1..n of the lists and the
// ranges found (days; fraction of intake), before any widening. With no row
// kept n is 0 and the ranges keep their starting values (1e20 and 0).
struct ReadBackRange {
  int n = 0;
  double tmin = 1e20;
  double tmax = 0;
  double ymin = 1e20;
  double ymax = 0;
};

// Reads column `k` (1-based, "Total" being the last) of
// "output\" + TrimRight(model_name) + ".act" on channel 1 into `times` and
// `values`, keeping at most kMaxTimes rows and dropping the rows at time
// 0 or with a value below 1e-10; closes every channel. A file that cannot be
// read is taken as one without rows.
ReadBackRange ReadActivityColumn(FileChannels& files, std::string_view model_name, int k,
                                 ReadBackList& times, ReadBackList& values);

// Reads column `k` (1-based, "Total" being the last) of
// "output\" + TrimRight(model_name) + ".act" on channel 1 into `times` (days)
// and `values` (fraction of intake), keeping at most kMaxTimes rows;
// prints the "Compartment: ", "t: " and "y: " lines from `start_row` and draws
// the chart. A file that cannot be read is taken as one without rows.
void PlotCompartment(ChartDevice& device, FileChannels& files, std::string_view model_name,
                     std::string_view choice, int k, int start_row, ReadBackList& times,
                     ReadBackList& values);

// Draws the curve of entries 1..n (n at most kMaxTimes); widens the
// ranges (days, fraction of intake) to decades and writes the widened
// limits back. The device's figure, when given, becomes this chart.
void DrawActivityChart(ChartDevice& device, std::string_view choice, const ReadBackList& times,
                       const ReadBackList& values, int n, double& tmin, double& tmax, double& ymin,
                       double& ymax);

// One group's read-back for a chart of several: its name (as listed after
// the run) and the lists and range that ReadActivityColumn filled.
struct ActivityCurve {
  std::string name;
  const ReadBackList* times = nullptr;
  const ReadBackList* values = nullptr;
  ReadBackRange range;
};

// The figure of one or more activity curves on common axes: the ranges of
// every curve with rows, widened to decades as DrawActivityChart widens
// them, and each curve's points mapped as DrawActivityChart maps them (for
// one curve the figure is exactly the one DrawActivityChart gives). The
// value axis has no title yet.
ChartFigure ActivityFigure(std::string title, std::span<const ActivityCurve> curves);

}  // namespace zarnel
