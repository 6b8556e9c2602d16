// The live chart of total-body retention against time, both axes
// logarithmic with fixed limits, one marker per report time.
#pragma once

#include <span>
#include <string_view>

#include "plot/chart_device.h"
#include "plot/chart_figure.h"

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

// True when the point (t days, R) lies within the limits (a retention of 0
// or less, which no logarithmic axis holds, does not).
bool WithinRetentionLimits(const RetentionLimits& limits, double t, double R);

// The live chart's figure `live` as a saved image shows it: each axis
// widened to whole decades that take in the points (t[i] days, R[i]) as
// well as the live chart's limits (the value axis reaching at most
// kChartMaxDecades below its top), and the series' markers placed anew at
// those points. Points with t or R of 0 or less, or not finite, are left
// out, as no logarithmic axis holds them.
ChartFigure WidenedRetentionFigure(const ChartFigure& live, std::span<const double> t,
                                   std::span<const double> R);

}  // namespace zarnel
