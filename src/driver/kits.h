// The console kit the program shapes its console window through; the
// graphics kit and the graphics area that the charts draw through are in
// plot/graphics_kit.h. The program only calls them; what stands behind them
// is a terminal (the interactive program) or a headless stand-in (`zarnel
// run`, the tests).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plot/graphics_kit.h"

namespace zarnel {

// The styles of the program's two list boxes.
inline constexpr int kModelListBox = 1;        // the model files, before the run
inline constexpr int kCompartmentListBox = 3;  // the source groups, after the run
// A list box's placement value at or above this centres the box along that
// axis; a smaller one is the offset from the left or top edge.
inline constexpr int kListBoxCentred = 32766;
// The value of ConsoleListBox's two last arguments, which no kit here reads.
inline constexpr int kListBoxOption = 0;
// ConsoleMove's position that centres the console window on the desktop.
inline constexpr int kConsoleCentred = 32767;
// The console window's rows (Console80x).
inline constexpr int kConsoleRows = 26;
// The window's icon: the system's application icon.
inline constexpr int kApplicationIcon = 32520;
// The window-menu items the program removes: Size, Close, and the last two
// items by position (-2, -1).
inline constexpr int kWindowMenuSize = 0xF000;
inline constexpr int kWindowMenuClose = 0xF060;

// The console window: its shape and title, list boxes, and (as a
// GraphicsArea) the graphics area. Arguments named option1, option2, ... are
// passed as the program lists them; no kit here gives them a meaning.
class ConsoleKit : public GraphicsArea {
 public:
  virtual int InitConsoleTools(std::intptr_t instance, int option1, int option2, int option3,
                               std::int32_t& zero, int option4) = 0;
  virtual int ConsoleWindow(int mode) = 0;
  // Centres the window; 0 on success.
  virtual int ConsoleMove(int x, int y) = 0;
  // 80 columns and `rows` rows; 0 on success.
  virtual int Console80x(int rows) = 0;
  virtual int ConsoleToolBar(int option1, int option2) = 0;
  // Sets the window title; the text returned is discarded by the program.
  virtual std::string ConsoleTitle(std::string_view title) = 0;
  virtual int ConsoleIcon(int icon) = 0;
  virtual int DeleteWindowMenuItem(int item) = 0;
  // Shows entries[0], entries[1], ... up to the first empty entry (entry
  // numbers are 1-based: entries[0] is entry 1) with `preselected` selected,
  // and returns the chosen entry's text unchanged, or "" when cancelled.
  virtual std::string ConsoleListBox(int style, int x, int y, std::string_view title,
                                     std::string_view caption, std::span<const std::string> entries,
                                     int preselected, int option1, int option2) = 0;
};

}  // namespace zarnel
