/*
 * Draws the live retention chart on the console's graphics device and builds the ChartFigure that
 * a saved image of it uses. OpenRetentionChart clears the area, draws the frame, the decade grid,
 * the labels and the captions from fixed limits, and replaces the device's figure with an empty
 * series of markers. PlotRetentionPoint then marks one point per call on screen and appends it to
 * that series, so its points reach the figure only after OpenRetentionChart has run.
 * WidenedRetentionFigure later widens the axes to whole decades around all the data and places the
 * markers anew. Both axes map log10 linearly onto the logical drawing area.
 */
#include "plot/retention_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/drawing.h"
#include "plot/log_scale.h"
#include "plot/series_chart.h"

namespace zarnel {

namespace {

// Logical x of time t (days) on the chart's time axis.
long double MapX(const RetentionLimits& limits, long double t) {
  // The log of the time is mapped linearly, so xmin lands at 0 and xmax at kDrawingWidth. With
  // limits of 1 and 1000, t = 10 lands a third of the way across.
  const long double lmin = LogTen(limits.xmin);
  return (LogTen(t) - lmin) * kDrawingWidth / (LogTen(limits.xmax) - lmin);
}

// Logical y of retention v on the chart's value axis.
long double MapY(const RetentionLimits& limits, long double v) {
  // The y axis is flipped: ymin lands at kDrawingHeight, the bottom, and ymax at 0, the top.
  const long double lmin = LogTen(limits.ymin);
  return kDrawingHeight - (LogTen(v) - lmin) * kDrawingHeight / (LogTen(limits.ymax) - lmin);
}

}  // namespace

void OpenRetentionChart(ChartDevice& device, float xmin, float xmax, float ymin, float ymax) {
  const RetentionLimits limits{xmin, xmax, ymin, ymax};
  GraphicsKit& gfx = device.graphics;
  Screen& screen = device.screen;

  device.area.ConsoleGfx(kGraphicsArea.left, kGraphicsArea.top, kGraphicsArea.right,
                         kGraphicsArea.bottom);
  gfx.GfxWindow(kGfxAreaOpened);
  gfx.BrushColor(0);
  gfx.GfxCLS();

  screen.MoveCursor(1, 51);
  screen.PrintLine(kRetentionTitle);

  gfx.Pen(kWhite, kPenSolid, 1);
  gfx.DrawRect(kDrawingWidth, kDrawingHeight);
  UseChartFont(gfx);
  gfx.Pen(kWhite, kPenGrid, 1);

  // Time axis: a label at xmin, then a line and a label at each decade
  // above it; the grid values are running products kept as 32-bit floats.
  float a = xmin;
  gfx.DrawFrom(0, 490);
  gfx.DrawTextRow(DecadeLabel(LogTen(a)), kTextRowFlag);
  // The count of inner grid lines is the difference of the rounded decade exponents, less one.
  // With limits of 0.1 and 10000 that is 4 - (-1) - 1 = 4 lines, at 1, 10, 100 and 1000.
  const int nx = Nearest(LogTen(xmax)) - Nearest(LogTen(xmin)) - 1;
  for (int i = 0; i < nx; ++i) {
    a = a * 10.0f;
    const int x = Nearest(MapX(limits, a));
    // Each grid line spans the full height of the frame.
    gfx.DrawLine(x, kDrawingHeight, x, 0);
    gfx.DrawFrom(x, 490);
    gfx.DrawTextRow(DecadeLabel(LogTen(a)), kTextRowFlag);
  }

  // Value axis: a label at ymax in the top-left corner, then a line and a
  // label at each decade above ymin.
  gfx.DrawFrom(0, 0);
  // MapY(ymax) is 0, so the ymax label sits at the top of the frame.
  gfx.DrawTextRow(DecadeLabel(LogTen(ymax)), kTextRowFlag);
  float e = ymin;
  const int ny = Nearest(LogTen(ymax)) - Nearest(LogTen(ymin)) - 1;
  for (int i = 0; i < ny; ++i) {
    e = e * 10.0f;
    const int y = Nearest(MapY(limits, e));
    gfx.DrawLine(0, y, kDrawingWidth, y);
    gfx.DrawFrom(0, y);
    gfx.DrawTextRow(DecadeLabel(LogTen(e)), kTextRowFlag);
  }

  // The pen goes back to solid after the grid so that the markers drawn later are solid too.
  gfx.Pen(kWhite, kPenSolid, 1);
  ShowChart(gfx);

  screen.MoveCursor(25, 56);
  screen.PrintLine(kTimeCaption);

  // The figure is optional. When it is present, it is replaced whole, with both axes stored as the
  // log10 of the limits, matching the decade scale of WidenedRetentionFigure.
  if (device.figure) {
    *device.figure = ChartFigure{
        std::string(kRetentionTitle),
        ChartAxis{static_cast<double>(LogTen(xmin)), static_cast<double>(LogTen(xmax)),
                  std::string(kTimeCaption)},
        ChartAxis{static_cast<double>(LogTen(ymin)), static_cast<double>(LogTen(ymax)), ""},
        {ChartSeries{"Total body", {}, true}}};
  }
}

void PlotRetentionPoint(ChartDevice& device, const RetentionLimits& limits, double t, double R) {
  // The screen and the figure get the same rounded logical point, so the figure's points use the
  // live chart's axes until they are widened.
  const ChartPoint point{Nearest(MapX(limits, t)), Nearest(MapY(limits, R))};
  device.graphics.DrawFrom(point.x, point.y);
  device.graphics.DrawEllipse(14, 7);
  // Nothing is recorded without a figure, or when the figure has no series.
  if (device.figure && !device.figure->series.empty()) {
    device.figure->series.front().points.push_back(point);
  }
}

bool WithinRetentionLimits(const RetentionLimits& limits, double t, double R) {
  // The bounds are inclusive. A NaN fails every comparison, so it counts as outside.
  return t >= limits.xmin && t <= limits.xmax && R >= limits.ymin && R <= limits.ymax;
}

ChartFigure WidenedRetentionFigure(const ChartFigure& live, std::span<const double> t,
                                   std::span<const double> R) {
  auto usable = [](double x, double y) {
    return x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y);
  };
  ChartFigure figure = live;
  // When the spans differ in length, the extra values of the longer one are ignored.
  const std::size_t n = std::min(t.size(), R.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable(t[i], R[i])) continue;
    const double lt = std::log10(t[i]);
    const double lr = std::log10(R[i]);
    // The axes only ever grow: they start from the live limits and take in the floor and ceiling
    // of each point's log. For example, live x from -1 to 4 and t = 0.002 (log -2.7) make x start
    // at -3.
    figure.x.log_min = std::min(figure.x.log_min, std::floor(lt));
    figure.x.log_max = std::max(figure.x.log_max, std::ceil(lt));
    figure.y.log_min = std::min(figure.y.log_min, std::floor(lr));
    figure.y.log_max = std::max(figure.y.log_max, std::ceil(lr));
  }
  // The floor is limited to kChartMaxDecades below the top unless the live axis already reached
  // lower. For example, y from -20 to 0 with a live minimum of -6 becomes -12; with a live minimum
  // of -15 it stays -15.
  figure.y.log_min =
      std::max(figure.y.log_min, std::min(live.y.log_min, figure.y.log_max - kChartMaxDecades));
  if (figure.series.empty()) return figure;
  std::vector<ChartPoint>& points = figure.series.front().points;
  // The live markers are dropped because they were placed against the old axes; each is placed
  // again from the data.
  points.clear();
  const double width = figure.x.log_max - figure.x.log_min;
  const double height = figure.y.log_max - figure.y.log_min;
  for (std::size_t i = 0; i < n; ++i) {
    if (!usable(t[i], R[i])) continue;
    const double x = (std::log10(t[i]) - figure.x.log_min) / width * kDrawingWidth;
    const double y =
        kDrawingHeight - (std::log10(R[i]) - figure.y.log_min) / height * kDrawingHeight;
    points.push_back({Nearest(x), Nearest(y)});
  }
  return figure;
}

}  // namespace zarnel
