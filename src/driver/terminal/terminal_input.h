// The key wait's events from the terminal: a key, a left click (once mouse
// input is on), and size changes, which repaint and which the wait ignores.
#pragma once

#include "driver/terminal/terminal.h"
#include "driver/terminal/terminal_painter.h"
#include "text/screen.h"

namespace zarnel {

class TerminalInput : public InputSource {
 public:
  TerminalInput(Terminal& terminal, TerminalPainter& painter, const Screen& screen)
      : terminal_(terminal), painter_(painter), screen_(screen) {}

  InputEvent NextEvent() override;

 private:
  Terminal& terminal_;
  TerminalPainter& painter_;
  const Screen& screen_;
};

}  // namespace zarnel
