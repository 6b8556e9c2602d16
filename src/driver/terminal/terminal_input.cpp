/*
 * Turns the terminal's events into the input events of the program's key wait. Each pass matches
 * mouse reporting to the screen's current setting and then waits up to kInputPollMs. A pass with
 * nothing loops again, a size change repaints and is reported as Other, and keys and mouse cells
 * are mapped to the grid's terms.
 */
#include "driver/terminal/terminal_input.h"

namespace zarnel {

InputEvent TerminalInput::NextEvent() {
  for (;;) {
    terminal_.SetMouse(screen_.MouseInput());
    const TerminalEvent event = terminal_.NextEvent(kInputPollMs);
    InputEvent input;
    switch (event.kind) {
      case TerminalEvent::Kind::None:
        continue;
      case TerminalEvent::Kind::Resize:
        painter_.Paint();
        input.kind = InputKind::Other;
        return input;
      case TerminalEvent::Kind::Key:
        input.kind = InputKind::Key;
        // Characters keep their code. Every other list key becomes -key-1, so a key whose value is
        // 0 becomes -1 and stays apart from the character codes.
        input.code = event.key == ListKey::Character ? static_cast<int>(event.character)
                                                     : -static_cast<int>(event.key) - 1;
        return input;
      case TerminalEvent::Kind::Mouse:
        input.kind = event.mouse == TerminalEvent::Mouse::LeftPress ? InputKind::LeftClick
                                                                    : InputKind::OtherMouse;
        // A 0-based terminal cell becomes a 1-based grid cell: with the grid's origin at terminal
        // row 3, terminal row 3 is grid row 1.
        input.row = event.y - painter_.OriginRow() + 1;
        input.column = event.x - painter_.OriginColumn() + 1;
        return input;
    }
  }
}

}  // namespace zarnel
