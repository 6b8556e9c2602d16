// What a chart draws on: the console kit opens the graphics area, the
// graphics kit draws into it, and the console screen takes the title and the
// axis caption above and below the area. A chart also describes itself in
// `figure`, when given, for the chart images.
#pragma once

#include "driver/kits.h"
#include "plot/chart_figure.h"
#include "text/screen.h"

namespace zarnel {

struct ChartDevice {
  ConsoleKit& console;
  GraphicsKit& graphics;
  Screen& screen;
  ChartFigure* figure = nullptr;  // filled by the chart that draws, when not null
};

}  // namespace zarnel
