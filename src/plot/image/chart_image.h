// Chart pictures saved as PNG or SVG files: the logical 1024 x 512 space at
// one pixel per unit with a margin, white on black, the chart's title above
// and the axis caption below, labels in a monospaced font.
#pragma once

#include <string>
#include <string_view>

#include "plot/drawing.h"

namespace zarnel {

// Size of a saved chart image (pixels).
inline constexpr int kImageMarginX = 24;
inline constexpr int kImageMarginTop = 40;
inline constexpr int kImageMarginBottom = 40;
inline constexpr int kImageWidth = kDrawingWidth + 1 + 2 * kImageMarginX;
inline constexpr int kImageHeight = kDrawingHeight + 1 + kImageMarginTop + kImageMarginBottom;

// Writes the picture with `title` (code-page-437 text, e.g.
// "T Body Retention") to `path`, a PNG or an SVG file by its extension
// (".png", ".svg", any letter case). The file appears complete or not at all:
// on any failure nothing is left at `path` beyond what stood there before,
// the result is false and `error` (when given) says what went wrong.
bool SaveChartImage(const Drawing& picture, std::string_view title, const std::string& path,
                    std::string* error = nullptr);

}  // namespace zarnel
