#include "plot/activity_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/log_scale.h"
#include "plot/retention_chart.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

constexpr double kSmallestValue = 1e-10;  // fraction of intake; rows below are dropped
constexpr std::string_view kRangeMask = "##.##^^^^";

// The decade-widened axes: their logarithms and spans, stored as 64-bit
// floats where the chart keeps them.
struct Axes {
  long double log_tmin;
  long double log_ymin;
  double hx;
  double hy;

  long double X(double t) const { return (LogTen(t) - log_tmin) * 1024 / hx; }
  long double Y(double v) const {
    // Equal widened value limits (every value the same power of ten, 1 or
    // above) leave no span: the curve lies on the lower edge instead of
    // dividing zero by zero.
    if (hy == 0) return 512;
    return 512 - (LogTen(v) - log_ymin) * 512 / hy;
  }
};

}  // namespace

std::string ActivityChartTitle(std::string_view choice) {
  return WordCase(choice) + " Retention";
}

void PlotCompartment(ChartDevice& device, FileChannels& files, std::string_view modelName,
                     std::string_view choice, int k, int startRow, ReadBackList& times,
                     ReadBackList& values) {
  Screen& screen = device.screen;
  screen.MoveCursor(startRow, 0);
  screen.PrintLine("Compartment: " + PadRight(WordCase(choice), 10));

  // A file that cannot be opened reads as empty: one empty line, then the
  // end, the same as a file without rows.
  const int channel = kLogChannel;
  files.OpenForReading(channel, "output\\" + TrimRight(modelName) + ".act");
  files.ReadLine(channel);  // title line

  double tmin = 1e20;
  double tmax = 0;
  double ymin = 1e20;
  double ymax = 0;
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
      if (t > tmax) tmax = t;
      if (t < tmin) tmin = t;
      if (v > ymax) ymax = v;
      if (v < ymin) ymin = v;
    }
    // The lists hold kReadBackRows entries: rows beyond them are not read.
  } while (!files.AtEndOfFile(channel) && i < kReadBackRows);
  const int n = i;
  files.CloseAllFiles();

  screen.PrintLine("t: " + FormatField(kRangeMask, tmin) + "->" + FormatField(kRangeMask, tmax));
  screen.PrintLine("y: " + FormatField(kRangeMask, ymin) + "->" + FormatField(kRangeMask, ymax));

  DrawActivityChart(device, choice, times, values, n, tmin, tmax, ymin, ymax);
}

void DrawActivityChart(ChartDevice& device, std::string_view choice, const ReadBackList& times,
                       const ReadBackList& values, int n, double& tmin, double& tmax,
                       double& ymin, double& ymax) {
  GraphicsKit& gfx = device.graphics;
  Screen& screen = device.screen;
  n = std::min(n, kReadBackRows);

  gfx.GfxCLS();
  // The blanks clear the end of a longer title left from before.
  screen.MoveCursor(1, 51);
  screen.PrintLine(ActivityChartTitle(choice) + std::string(10, ' '));

  gfx.DrawRect(1024, 512);
  gfx.GfxFont("Courier New", 0, 0, 0, kWhite, 0, 0.0);
  gfx.Pen(kWhite, kPenGrid, 1);

  // Widen to decades: tmin and ymin down to the power of ten at or below
  // them, ymax up to the one at or above it, tmax up to the next one above.
  const int ftmin = Truncate(LogTen(tmin));
  tmin = tmin < 1 ? PowerOfTen(ftmin - 1) : PowerOfTen(ftmin);
  const int ftmax = Truncate(LogTen(tmax));
  tmax = tmax < 1 ? PowerOfTen(ftmax) : PowerOfTen(ftmax + 1);
  const int fymin = Truncate(LogTen(ymin));
  ymin = ymin < 1 ? PowerOfTen(fymin - 1) : PowerOfTen(fymin);
  ymax = PowerOfTen(Ceiling(LogTen(ymax)));

  const long double log_tmin = LogTen(tmin);
  const long double log_tmax = LogTen(tmax);
  const long double log_ymin = LogTen(ymin);
  const long double log_ymax = LogTen(ymax);
  const Axes axes{log_tmin, log_ymin, static_cast<double>(log_tmax - log_tmin),
                  static_cast<double>(log_ymax - log_ymin)};

  // Time grid: a line and a label at each decade above tmin, the grid values
  // being running products.
  const int nx = Truncate(log_tmax) - Truncate(log_tmin);
  double a = tmin;
  for (int j = 0; j < nx; ++j) {
    a = a * 10;
    const int x = Nearest(axes.X(a));
    gfx.DrawLine(x, 512, x, 0);
    gfx.DrawFrom(x, 490);
    gfx.DrawTextRow(DecadeLabel(LogTen(a)), kTextRowFlag);
  }

  // Value grid, likewise above ymin.
  const int ny = Truncate(log_ymax) - Truncate(log_ymin);
  double e = ymin;
  for (int j = 0; j < ny; ++j) {
    e = e * 10;
    const int y = Nearest(axes.Y(e));
    gfx.DrawLine(0, y, 1024, y);
    gfx.DrawFrom(0, y);
    gfx.DrawTextRow(DecadeLabel(LogTen(e)), kTextRowFlag);
  }

  gfx.Pen(kWhite, kPenSolid, 1);
  screen.MoveCursor(25, 56);
  screen.PrintLine(kTimeCaption);

  // The curve joins the points in file order, without markers. With no row
  // kept it is a single move to entry 1.
  gfx.DrawFrom(Nearest(axes.X(times[1])), Nearest(axes.Y(values[1])));
  for (int i = 2; i <= n; ++i) gfx.DrawTo(Nearest(axes.X(times[i])), Nearest(axes.Y(values[i])));

  gfx.GfxWindow(3);
  gfx.GfxWindow(5);
}

}  // namespace zarnel
