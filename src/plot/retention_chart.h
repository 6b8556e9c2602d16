// The live chart of total-body retention against time, both axes
// logarithmic with fixed limits, one marker per report time.
#pragma once

#include "plot/chart_device.h"

namespace zarnel {

// Axis limits: time in days, retention as a fraction of the intake.
struct RetentionLimits {
  float xmin;
  float xmax;
  float ymin;
  float ymax;
};

// Opens the graphics area and draws frame, decade grid, labels, title and
// axis caption.
void OpenRetentionChart(ChartDevice& device, float xmin, float xmax, float ymin, float ymax);

// Marks the point (t days, retention R) with a small ellipse.
void PlotRetentionPoint(ChartDevice& device, const RetentionLimits& limits, double t, double R);

}  // namespace zarnel
