// The console kit and the graphics kit of the interactive program: the
// console is the terminal, list boxes are framed boxes over the grid, and
// the chart is kept as a drawing record that the painter shows in braille.
#pragma once

#include <map>
#include <string>

#include "driver/kits.h"
#include "driver/terminal/terminal.h"
#include "driver/terminal/terminal_painter.h"
#include "plot/drawing.h"
#include "text/screen.h"

namespace zarnel {

class TerminalConsoleKit : public ConsoleKit {
 public:
  TerminalConsoleKit(Terminal& terminal, TerminalPainter& painter, Screen& screen)
      : terminal_(terminal), painter_(painter), screen_(screen) {}

  int InitConsoleTools(std::intptr_t, int, int, int, std::int32_t&, int) override { return 0; }
  int ConsoleWindow(int) override { return 0; }
  // The painter always centres the grid in the terminal: 0.
  int ConsoleMove(int, int) override { return 0; }
  // 0 when the terminal has at least 80 columns and `rows` rows, after
  // asking an xterm-compatible terminal to grow if it is smaller.
  int Console80x(int rows) override;
  int ConsoleToolBar(int, int) override { return 0; }
  // Sets the terminal's title and returns it.
  std::string ConsoleTitle(std::string_view title) override;
  int ConsoleIcon(int) override { return 0; }
  int DeleteWindowMenuItem(int) override { return 0; }
  // A framed box over the grid (placement as PlaceListBox); returns the
  // chosen entry, or "" on Esc. The box keeps clear the rows from the
  // cursor's row at the first showing of a box of the same style: where the
  // program writes while the box comes back (the compartment list box and
  // the lines of each plot).
  std::string ConsoleListBox(int style, int x, int y, std::string_view title,
                             std::string_view caption, std::span<const std::string> entries,
                             int preselected, int option1, int option2) override;
  int ConsoleGfx(int left, int top, int right, int bottom) override;

 private:
  Terminal& terminal_;
  TerminalPainter& painter_;
  Screen& screen_;
  std::map<int, int> clear_rows_;  // style -> row kept clear
};

// Records the chart like RecordingGraphics and has the painter show every
// change to the picture; a complete chart (GfxWindow kGfxChartDrawn or kGfxChartShown) is shown at
// once.
class TerminalGraphics : public RecordingGraphics {
 public:
  void SetPainter(TerminalPainter* painter) { painter_ = painter; }

  void GfxWindow(int mode) override;
  void GfxCLS() override;
  void DrawRect(int width, int height) override;
  void DrawTo(int x, int y) override;
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void DrawTextRow(std::string_view text, int flag) override;
  void DrawEllipse(int width, int height) override;

 private:
  void Changed();
  TerminalPainter* painter_ = nullptr;
};

}  // namespace zarnel
