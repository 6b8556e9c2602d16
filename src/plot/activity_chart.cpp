#include "plot/activity_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/log_scale.h"
#include "plot/retention_chart.h"
#include "text/number_text.h"
#include "text/result_path.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

constexpr double kSmallestValue = 1e-10;  // fraction of intake; rows below are dropped
constexpr std::string_view kRangeMask = "##.##^^^^";

// The decade-widened axes: the limits, their logarithms and spans, stored
// as 64-bit floats where the chart keeps them.
struct Axes {
  double tmin;
  double tmax;
  double ymin;
  double ymax;
  long double log_tmin;
  long double log_tmax;
  long double log_ymin;
  long double log_ymax;
  double hx;
  double hy;

  long double X(double t) const { return (LogTen(t) - log_tmin) * kDrawingWidth / hx; }
  long double Y(double v) const {
    // Equal widened value limits (every value the same power of ten, 1 or
    // above) leave no span: the curve lies on the lower edge instead of
    // dividing zero by zero.
    if (hy == 0) return kDrawingHeight;
    return kDrawingHeight - (LogTen(v) - log_ymin) * kDrawingHeight / hy;
  }
  ChartPoint Point(double t, double v) const { return {Nearest(X(t)), Nearest(Y(v))}; }
};

// Widens the ranges to decades: tmin and ymin down to the power of ten at or
// below them, ymax up to the one at or above it, tmax up to the next one
// above.
Axes WidenedAxes(double tmin, double tmax, double ymin, double ymax) {
  Axes axes{};
  const int ftmin = Truncate(LogTen(tmin));
  axes.tmin = tmin < 1 ? PowerOfTen(ftmin - 1) : PowerOfTen(ftmin);
  const int ftmax = Truncate(LogTen(tmax));
  axes.tmax = tmax < 1 ? PowerOfTen(ftmax) : PowerOfTen(ftmax + 1);
  const int fymin = Truncate(LogTen(ymin));
  axes.ymin = ymin < 1 ? PowerOfTen(fymin - 1) : PowerOfTen(fymin);
  axes.ymax = PowerOfTen(Ceiling(LogTen(ymax)));

  axes.log_tmin = LogTen(axes.tmin);
  axes.log_tmax = LogTen(axes.tmax);
  axes.log_ymin = LogTen(axes.ymin);
  axes.log_ymax = LogTen(axes.ymax);
  axes.hx = static_cast<double>(axes.log_tmax - axes.log_tmin);
  axes.hy = static_cast<double>(axes.log_ymax - axes.log_ymin);
  return axes;
}

// The figure of `curves` (entries 1..n of each) on `axes`.
ChartFigure FigureOn(const Axes& axes, std::string title, std::span<const ActivityCurve> curves) {
  ChartFigure figure;
  figure.title = std::move(title);
  figure.x = {static_cast<double>(axes.log_tmin), static_cast<double>(axes.log_tmax),
              std::string(kTimeCaption)};
  figure.y = {static_cast<double>(axes.log_ymin), static_cast<double>(axes.log_ymax), ""};
  for (const ActivityCurve& curve : curves) {
    ChartSeries series{curve.name, {}, false};
    const int n = std::min(curve.range.n, kMaxTimes);
    for (int i = 1; i <= n; ++i) {
      series.points.push_back(axes.Point((*curve.times)[i], (*curve.values)[i]));
    }
    figure.series.push_back(std::move(series));
  }
  return figure;
}

}  // namespace

std::string ActivityChartTitle(std::string_view choice) { return WordCase(choice) + " Retention"; }

ReadBackRange ReadActivityColumn(FileChannels& files, std::string_view model_name, int k,
                                 ReadBackList& times, ReadBackList& values) {
  // A file that cannot be opened reads as empty: one empty line, then the
  // end, the same as a file without rows.
  const int channel = kLogChannel;
  static_cast<void>(files.OpenForReading(channel, ResultPath(model_name, ".act")));
  files.ReadLine(channel);  // title line

  ReadBackRange range;
  int i = 0;
  do {
    ++i;
    const std::string line = files.ReadLine(channel);
    const double t = TextToNumber(MidText(line, 1, 10));
    const double v = k >= 1 ? TextToNumber(MidText(line, 11 * k - 1, 11)) : 0;
    times[i] = t;
    values[i] = v;
    // A number too large for a 64-bit float (only in a file changed by
    // hand) is dropped like a zero: it has no place on a log axis.
    if (v < kSmallestValue || t == 0 || !std::isfinite(t) || !std::isfinite(v)) {
      --i;  // dropped; the next row takes its entry
    } else {
      if (t > range.tmax) range.tmax = t;
      if (t < range.tmin) range.tmin = t;
      if (v > range.ymax) range.ymax = v;
      if (v < range.ymin) range.ymin = v;
    }
    // The lists hold kMaxTimes entries: rows beyond them are not read.
  } while (!files.AtEndOfFile(channel) && i < kMaxTimes);
  range.n = i;
  // Closing a file that was only read cannot lose anything.
  static_cast<void>(files.CloseAllFiles());
  return range;
}

void PlotCompartment(ChartDevice& device, FileChannels& files, std::string_view model_name,
                     std::string_view choice, int k, int start_row, ReadBackList& times,
                     ReadBackList& values) {
  Screen& screen = device.screen;
  screen.MoveCursor(start_row, 0);
  screen.PrintLine("Compartment: " + PadRight(WordCase(choice), 10));

  ReadBackRange range = ReadActivityColumn(files, model_name, k, times, values);

  screen.PrintLine("t: " + FormatField(kRangeMask, range.tmin) + "->" +
                   FormatField(kRangeMask, range.tmax));
  screen.PrintLine("y: " + FormatField(kRangeMask, range.ymin) + "->" +
                   FormatField(kRangeMask, range.ymax));

  DrawActivityChart(device, choice, times, values, range.n, range.tmin, range.tmax, range.ymin,
                    range.ymax);
}

void DrawActivityChart(ChartDevice& device, std::string_view choice, const ReadBackList& times,
                       const ReadBackList& values, int n, double& tmin, double& tmax, double& ymin,
                       double& ymax) {
  GraphicsKit& gfx = device.graphics;
  Screen& screen = device.screen;
  n = std::min(n, kMaxTimes);

  gfx.GfxCLS();
  // The blanks clear the end of a longer title left from before.
  screen.MoveCursor(1, 51);
  screen.PrintLine(ActivityChartTitle(choice) + std::string(10, ' '));

  gfx.DrawRect(kDrawingWidth, kDrawingHeight);
  UseChartFont(gfx);
  gfx.Pen(kWhite, kPenGrid, 1);

  const Axes axes = WidenedAxes(tmin, tmax, ymin, ymax);
  if (device.figure) {
    const ActivityCurve curve{WordCase(choice), &times, &values, {n, tmin, tmax, ymin, ymax}};
    *device.figure = FigureOn(axes, ActivityChartTitle(choice), {&curve, 1});
  }
  tmin = axes.tmin;
  tmax = axes.tmax;
  ymin = axes.ymin;
  ymax = axes.ymax;

  // Time grid: a line and a label at each decade above tmin, the grid values
  // being running products.
  const int nx = Truncate(axes.log_tmax) - Truncate(axes.log_tmin);
  double a = tmin;
  for (int j = 0; j < nx; ++j) {
    a = a * 10;
    const int x = Nearest(axes.X(a));
    gfx.DrawLine(x, kDrawingHeight, x, 0);
    gfx.DrawFrom(x, 490);
    gfx.DrawTextRow(DecadeLabel(LogTen(a)), kTextRowFlag);
  }

  // Value grid, likewise above ymin.
  const int ny = Truncate(axes.log_ymax) - Truncate(axes.log_ymin);
  double e = ymin;
  for (int j = 0; j < ny; ++j) {
    e = e * 10;
    const int y = Nearest(axes.Y(e));
    gfx.DrawLine(0, y, kDrawingWidth, y);
    gfx.DrawFrom(0, y);
    gfx.DrawTextRow(DecadeLabel(LogTen(e)), kTextRowFlag);
  }

  gfx.Pen(kWhite, kPenSolid, 1);
  screen.MoveCursor(25, 56);
  screen.PrintLine(kTimeCaption);

  // The curve joins the points in file order, without markers. With no row
  // kept it is a single move to entry 1.
  const ChartPoint first = axes.Point(times[1], values[1]);
  gfx.DrawFrom(first.x, first.y);
  for (int i = 2; i <= n; ++i) {
    const ChartPoint point = axes.Point(times[i], values[i]);
    gfx.DrawTo(point.x, point.y);
  }

  ShowChart(gfx);
}

ChartFigure ActivityFigure(std::string title, std::span<const ActivityCurve> curves) {
  // The common ranges start as one read-back's do, so that curves without
  // rows leave the axes as DrawActivityChart would.
  ReadBackRange all;
  for (const ActivityCurve& curve : curves) {
    if (curve.range.n <= 0) continue;
    all.tmin = std::min(all.tmin, curve.range.tmin);
    all.tmax = std::max(all.tmax, curve.range.tmax);
    all.ymin = std::min(all.ymin, curve.range.ymin);
    all.ymax = std::max(all.ymax, curve.range.ymax);
  }
  return FigureOn(WidenedAxes(all.tmin, all.tmax, all.ymin, all.ymax), std::move(title), curves);
}

}  // namespace zarnel
