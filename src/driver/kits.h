// The two kits the program shapes its console and draws its charts through.
// The program only calls them; what stands behind them is a terminal (the
// interactive program) or a headless stand-in (`zarnel run`, the tests).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zarnel {

// Arguments named option1, option2, ... are passed as the program lists
// them; their effect is the kit's own, and no kit here gives them one.

// Colours are 24-bit values 0x00BBGGRR.
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr int kPenSolid = 0;
inline constexpr int kPenGrid = 2;  // dotted grid lines
inline constexpr int kTextRowFlag = 16777216;

// The console window: its shape and title, list boxes, the graphics area.
class ConsoleKit {
 public:
  virtual ~ConsoleKit() = default;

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
  // Opens the graphics area over the cells from column `left`, row `top` to
  // column `right`, row `bottom`.
  virtual int ConsoleGfx(int left, int top, int right, int bottom) = 0;
};

// Drawing in the graphics area, in the logical space (0, 0) top left to
// (1024, 512) bottom right.
class GraphicsKit {
 public:
  virtual ~GraphicsKit() = default;

  // 2 after ConsoleGfx; 3 and then 5 when a chart is complete.
  virtual void GfxWindow(int mode) = 0;
  virtual void BrushColor(std::uint32_t colour) = 0;
  virtual void GfxCLS() = 0;
  virtual void Pen(std::uint32_t colour, int style, int width) = 0;
  virtual void GfxFont(std::string_view name, int option1, int option2, int option3,
                       std::uint32_t colour, int option4, double option5) = 0;
  virtual void DrawRect(int width, int height) = 0;  // from (0, 0)
  virtual void DrawFrom(int x, int y) = 0;
  virtual void DrawTo(int x, int y) = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
  virtual void DrawTextRow(std::string_view text, int flag) = 0;
  virtual void DrawEllipse(int width, int height) = 0;  // at the current position
};

}  // namespace zarnel
