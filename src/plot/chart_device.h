// What a chart draws on: the console kit opens the graphics area, the
// graphics kit draws into it, and the console screen takes the title and the
// axis caption above and below the area.
#pragma once

#include "driver/kits.h"
#include "text/screen.h"

namespace zarnel {

struct ChartDevice {
  ConsoleKit& console;
  GraphicsKit& graphics;
  Screen& screen;
};

}  // namespace zarnel
