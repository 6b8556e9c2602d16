// The live chart of total-body retention against time, both axes
// logarithmic with fixed limits, one marker per report time.
#pragma once

#include <string_view>

#include "plot/chart_device.h"

namespace zarnel {

// The console line above the graphics area while the live chart shows.
inline constexpr std::string_view kRetentionTitle = "T Body Retention";
// The console line below the graphics area under every chart.
inline constexpr std::string_view kTimeCaption = "Time (d)";

// Axis limits, each a 32-bit float: time in days, retention as a fraction of
// the intake.
struct RetentionLimits {
  float xmin;
  float xmax;
  float ymin;
  float ymax;
};

// Opens the graphics area and draws frame, decade grid, labels, title and
// axis caption. Leaves the console cursor at column 1 of row 26. The
// device's figure, when given, becomes this chart with one series of
// markers and no points yet; its value axis has no title yet.
void OpenRetentionChart(ChartDevice& device, float xmin, float xmax, float ymin, float ymax);

// Marks the point (t days, retention R) with a small ellipse; a point outside
// the limits is drawn all the same (outside the frame). The point is added
// to the figure's series too.
void PlotRetentionPoint(ChartDevice& device, const RetentionLimits& limits, double t, double R);

}  // namespace zarnel
