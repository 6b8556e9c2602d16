// Paints the program's 80 x 26 console grid onto the terminal, centred,
// with the chart in the graphics area as braille dots and an open list box
// on top; repaints when the screen or the chart changes, at most every
// kPaintIntervalMs while the program works and always before it waits.
// A terminal too small for the grid gets a message instead, and the program
// waits until the terminal is large enough or the user quits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/terminal/list_box.h"
#include "driver/terminal/terminal.h"
#include "plot/braille.h"
#include "plot/drawing.h"
#include "text/screen.h"

namespace zarnel {

// Shortest time between two paints while the program works (ms).
inline constexpr int kPaintIntervalMs = 30;

// Colour attributes (background * 16 + foreground) of what the kit draws.
inline constexpr int kAreaAttr = 0x0F;          // the chart: bright white on black
inline constexpr int kListBoxAttr = 0x70;       // a list box: black on light grey
inline constexpr int kListSelectedAttr = 0x1F;  // its selected entry: bright white on blue
inline constexpr int kSizeMessageAttr = 0x1F;   // the too-small message: bright white on blue

// A list box as the painter shows it.
struct ListBoxView {
  const ListBox* box = nullptr;
  ListBoxFrame frame;
  std::string title;  // code-page-437 bytes
  std::string caption;
};

// The too-small message ("ZARNEL needs a terminal of at least 80 x 26; this
// one is 80 x 24. Enlarge it, or press q to quit.") for a terminal of
// `columns` x `rows`: a line per sentence, broken between words (a size
// stays whole) into lines of at most `columns` characters.
std::vector<std::string> SizeMessageLines(int columns, int rows);

class TerminalPainter : public ScreenListener {
 public:
  TerminalPainter(Terminal& terminal, const Screen& screen, const RecordingGraphics& graphics);

  void OnChange() override { PaintSoon(); }
  void OnWaitKey() override { Paint(); }

  // The graphics area opens over the cells from column `left`, row `top` to
  // column `right`, row `bottom` (1-based, inclusive).
  void OpenArea(int left, int top, int right, int bottom);
  // The list box shown on top of everything, or none (nullptr).
  void ShowListBox(const ListBoxView* view) { list_box_ = view; }

  // Paints now. While the terminal is smaller than the grid, shows one
  // centred message naming the size needed and the size it has, and waits
  // until it is large enough; q or Esc there ends the program with the
  // status of SetQuitStatus.
  void Paint();
  // The exit status of a quit at the too-small message: 0 while no run is
  // under way, 130 (as for Ctrl-C) while one would be cut short.
  void SetQuitStatus(int status) { quit_status_ = status; }
  // Paints unless the last paint was less than kPaintIntervalMs ago.
  void PaintSoon();

  // Terminal row and column (0-based) of the grid's top-left cell: the grid
  // centred in the terminal.
  int OriginRow() const;
  int OriginColumn() const;

 private:
  void PaintArea();
  void PaintListBox(const ListBoxView& view);
  bool GridFits() const;
  void WaitForRoom();
  void PaintSizeMessage();

  Terminal& terminal_;
  const Screen& screen_;
  const RecordingGraphics& graphics_;
  bool area_open_ = false;
  int area_left_ = 0;
  int area_top_ = 0;
  int area_right_ = 0;
  int area_bottom_ = 0;
  BrailleArea area_;
  std::uint64_t area_revision_ = 0;
  bool area_rendered_ = false;
  const ListBoxView* list_box_ = nullptr;
  std::chrono::steady_clock::time_point last_paint_{};
  int quit_status_ = 0;
};

}  // namespace zarnel
