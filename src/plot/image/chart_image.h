// Chart images as PNG or SVG files, drawn from a chart's figure: the
// logical 1024 x 512 space at one pixel per unit, framed with ticks and
// labels outside it (powers of ten with raised exponents), the axis titles,
// the chart's title above and, for several curves, a legend beside it.
// Text is in a monospaced font; SVG text stays text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plot/bar_chart.h"
#include "plot/chart_figure.h"
#include "plot/drawing.h"
#include "text/result.h"
#include "text/system_calls.h"

namespace zarnel {

// Dark: white lines on black, as on the screen. Light: dark lines on white,
// for print.
enum class ChartTheme { Dark, Light };

enum class ChartImageFormat { Png, Svg };

// Where the plot area stands in the image (pixels from the top-left corner).
inline constexpr int kImagePlotLeft = 100;
inline constexpr int kImagePlotTop = 50;
inline constexpr int kImageMarginRight = 40;  // without a legend
inline constexpr int kImageMarginBottom = 72;
inline constexpr int kImageHeight = kImagePlotTop + kDrawingHeight + 1 + kImageMarginBottom;

// The colours of a theme (0xRRGGBB).
struct ChartColours {
  std::uint32_t background;
  std::uint32_t ink;   // frame, ticks, labels, titles
  std::uint32_t grid;  // the dotted decade lines
};
ChartColours ThemeColours(ChartTheme theme);
// The colour of the curve of series `index` (0-based): the ink for the first,
// then colours that stay apart for colour-blind readers.
std::uint32_t SeriesColour(ChartTheme theme, int index);

// The width of the figure's image (pixels): wider with a legend.
int ChartImageWidth(const ChartFigure& figure);

// The format a file name asks for by its extension (".png", ".svg", any
// letter case); nothing for any other name.
std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view path);

// The image file's bytes, or what went wrong when they cannot be made.
Result<std::string> RenderChartImage(const ChartFigure& figure, ChartTheme theme,
                                     ChartImageFormat format);

// Writes the figure to `path` (a host path) as a PNG or an SVG file by its
// extension. The file appears complete or not at all (text/atomic_file.h):
// on any failure nothing is left at `path` beyond what stood there before,
// and the error names the file and what went wrong.
Status SaveChartImage(const ChartFigure& figure, ChartTheme theme, const std::string& path,
                      const SystemCalls& calls = PosixCalls());

// Where a bar chart's parts stand (pixels): the plot area from plot_left
// at kImagePlotTop, kBarPlotWidth wide and plot_height high, the labels to
// its left, a legend to its right when there are several series.
inline constexpr int kBarPlotWidth = 800;
struct BarChartLayout {
  int plot_left = 0;
  int plot_height = 0;
  int row_height = 0;
  int legend_width = 0;  // 0: no legend
  int width = 0;         // the whole image
  int height = 0;
};
BarChartLayout BarChartLayoutOf(const BarFigure& figure);

// The bar chart's image file's bytes, as RenderChartImage.
Result<std::string> RenderBarChartImage(const BarFigure& figure, ChartTheme theme,
                                        ChartImageFormat format);

// Writes the bar chart to `path` as SaveChartImage writes a chart.
Status SaveBarChartImage(const BarFigure& figure, ChartTheme theme, const std::string& path,
                         const SystemCalls& calls = PosixCalls());

}  // namespace zarnel
