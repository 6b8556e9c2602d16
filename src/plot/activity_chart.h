// The activity chart of one source group (or "Total"), read back from the
// activity file of the run and drawn on decade-widened logarithmic axes.
#pragma once

#include <array>
#include <string_view>

#include "plot/chart_device.h"
#include "text/file_channel.h"

namespace zarnel {

inline constexpr int kReadBackRows = 170;
using ReadBackList = std::array<double, kReadBackRows + 1>;  // entries 1..170

// Reads column `k` (1-based, "Total" being the last) of
// "output\" + TrimRight(modelName) + ".act" into `times` and `values`, prints
// the "Compartment:", "t: " and "y: " lines from `startRow`, and draws the
// chart. Uses channel 1 for the read-back.
void PlotCompartment(ChartDevice& device, FileChannels& files, std::string_view modelName,
                     std::string_view choice, int k, int startRow, ReadBackList& times,
                     ReadBackList& values);

// Draws the curve of entries 1..n; widens the ranges (days, fraction of
// intake) to decades and writes the widened limits back.
void DrawActivityChart(ChartDevice& device, std::string_view choice, const ReadBackList& times,
                       const ReadBackList& values, int n, double& tmin, double& tmax,
                       double& ymin, double& ymax);

}  // namespace zarnel
