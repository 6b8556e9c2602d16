// The chart picture rendered into the terminal's graphics area: every cell
// shows a braille character (2 x 4 dots) for lines, frame, grid and markers,
// or a character of a text label standing in that cell.
#pragma once

#include <string>
#include <vector>

#include "plot/drawing.h"

namespace zarnel {

// One cell of the area.
struct AreaCell {
  char32_t braille = 0;    // U+2801..U+28FF when dots are set; 0 otherwise
  unsigned char ch = ' ';  // code-page-437 byte shown when `braille` is 0
  bool operator==(const AreaCell&) const = default;
};

// The rendered area: rows x columns cells, row-major, (1, 1) top left.
struct BrailleArea {
  int columns = 0;
  int rows = 0;
  std::vector<AreaCell> cells;

  const AreaCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
  }
};

// Renders the picture onto an area of `columns` x `rows` cells. The axis
// labels stand beside the plot: texts at the left edge (x 0) right-aligned
// in a margin as wide as the longest of them, texts along the bottom edge
// (the time labels) centred under their positions on a row of their own,
// each one that would touch its left neighbour left out. The rest of the
// area holds the logical space (0..1024, 0..512) spread over its dots.
// Grid lines come out dotted, each marker as a cluster of dots, and any
// other text replaces the dots of the cells it covers; anything outside
// the space is cut off.
BrailleArea RenderBraille(const Drawing& picture, int columns = kGraphicsArea.Columns(),
                          int rows = kGraphicsArea.Rows());

// The area as UTF-8 lines, one per row (for tests and the log of a headless
// run); text bytes beyond ASCII show as "?".
std::vector<std::string> BrailleLines(const BrailleArea& area);

}  // namespace zarnel
