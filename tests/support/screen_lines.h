// A screen listener that keeps the screen's finished lines in order, with
// "<key>" for every key wait.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/screen.h"

namespace zarnel::testing {

class ScreenLines : public ScreenListener {
 public:
  void OnLine(std::string_view line) override { lines.emplace_back(line); }
  void OnWaitKey() override { lines.emplace_back("<key>"); }

  std::vector<std::string> lines;
};

}  // namespace zarnel::testing
