// The activity chart of one source group (or "Total"), read back from the
// activity file of the run and drawn on decade-widened logarithmic axes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "plot/chart_device.h"
#include "text/file_channel.h"

namespace zarnel {

inline constexpr int kReadBackRows = 170;
using ReadBackList = std::array<double, kReadBackRows + 1>;  // entries 1..170

// The chart's title as the console shows it above the area: the choice in
// word case and " Retention" ("Lli_Cont Retention").
std::string ActivityChartTitle(std::string_view choice);

// Reads column `k` (1-based, "Total" being the last) of
// "output\" + TrimRight(modelName) + ".act" on channel 1 into `times` (days)
// and `values` (fraction of intake), keeping at most kReadBackRows rows;
// prints the "Compartment: ", "t: " and "y: " lines from `startRow` and draws
// the chart. A file that cannot be read is taken as one without rows.
void PlotCompartment(ChartDevice& device, FileChannels& files, std::string_view modelName,
                     std::string_view choice, int k, int startRow, ReadBackList& times,
                     ReadBackList& values);

// Draws the curve of entries 1..n (n at most kReadBackRows); widens the
// ranges (days, fraction of intake) to decades and writes the widened
// limits back.
void DrawActivityChart(ChartDevice& device, std::string_view choice, const ReadBackList& times,
                       const ReadBackList& values, int n, double& tmin, double& tmax,
                       double& ymin, double& ymax);

}  // namespace zarnel
