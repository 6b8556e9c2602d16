// What a chart draws on: the console's graphics area is opened, the graphics
// kit draws into it, and the console screen takes the title and the axis
// caption above and below the area. A chart also describes itself in
// `figure`, when given, for the chart images.
#pragma once

#include "plot/chart_figure.h"
#include "plot/graphics_kit.h"
#include "text/screen.h"

namespace zarnel {

struct ChartDevice {
  GraphicsArea& area;
  GraphicsKit& graphics;
  Screen& screen;
  ChartFigure* figure = nullptr;  // filled by the chart that draws, when not null
};

}  // namespace zarnel
