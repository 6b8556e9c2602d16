// A graphics area for chart tests: it only remembers where it was opened.
#pragma once

#include <vector>

#include "plot/graphics_kit.h"

namespace zarnel::testing {

class FakeGraphicsArea : public GraphicsArea {
 public:
  int ConsoleGfx(int left, int top, int right, int bottom) override {
    gfx_calls.push_back({left, top, right, bottom});
    return 0;
  }

  std::vector<std::vector<int>> gfx_calls;  // arguments of each ConsoleGfx
};

}  // namespace zarnel::testing
