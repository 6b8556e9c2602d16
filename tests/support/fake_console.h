// A console kit for chart tests: it only remembers where the graphics area
// was opened; every other operation does nothing.
#pragma once

#include <string>
#include <vector>

#include "driver/kits.h"

namespace zarnel::testing {

class FakeConsole : public ConsoleKit {
 public:
  int InitConsoleTools(std::intptr_t, int, int, int, std::int32_t&, int) override { return 0; }
  int ConsoleWindow(int) override { return 0; }
  int ConsoleMove(int, int) override { return 0; }
  int Console80x(int) override { return 0; }
  int ConsoleToolBar(int, int) override { return 0; }
  std::string ConsoleTitle(std::string_view) override { return {}; }
  int ConsoleIcon(int) override { return 0; }
  int DeleteWindowMenuItem(int) override { return 0; }
  std::string ConsoleListBox(int, int, int, std::string_view, std::string_view,
                             std::span<const std::string>, int, int, int) override {
    return {};
  }
  int ConsoleGfx(int left, int top, int right, int bottom) override {
    gfx_calls.push_back({left, top, right, bottom});
    return 0;
  }

  std::vector<std::vector<int>> gfx_calls;  // arguments of each ConsoleGfx
};

}  // namespace zarnel::testing
