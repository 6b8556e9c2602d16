// What a chart draws through: the graphics kit, and the one operation of the
// console kit that a chart needs, opening the graphics area. The program only
// calls them; what stands behind them is a terminal, an image or a test.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarnel {

// Colours are 24-bit values 0x00BBGGRR.
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
// Pen styles: a solid line, and the dotted line of the grid.
inline constexpr int kPenSolid = 0;
inline constexpr int kPenGrid = 2;
// The flag every DrawTextRow passes.
inline constexpr int kTextRowFlag = 16777216;
// The modes a chart gives GfxWindow: the area opened, then, when the chart
// is complete, drawn and shown.
inline constexpr int kGfxAreaOpened = 2;
inline constexpr int kGfxChartDrawn = 3;
inline constexpr int kGfxChartShown = 5;
// The font of the chart labels.
inline constexpr std::string_view kChartFont = "Courier New";

// Size of the logical drawing space of the graphics area (units); (0, 0) is
// the top-left corner, y grows downwards.
inline constexpr int kDrawingWidth = 1024;
inline constexpr int kDrawingHeight = 512;

// Console cells from column `left`, row `top` to column `right`, row
// `bottom` (1-based, inclusive).
struct CellBox {
  int left;
  int top;
  int right;
  int bottom;
  int Columns() const { return right - left + 1; }
  int Rows() const { return bottom - top + 1; }
};

// The cells the charts' graphics area covers: columns 40-78, rows 2-24.
inline constexpr CellBox kGraphicsArea{40, 2, 78, 24};

// The console's graphics area, as far as a chart opens it.
class GraphicsArea {
 public:
  virtual ~GraphicsArea() = default;
  // Opens the graphics area over the console cells from column `left`, row
  // `top` to column `right`, row `bottom`.
  virtual int ConsoleGfx(int left, int top, int right, int bottom) = 0;
};

// Drawing in the graphics area, in the logical space (0, 0) top left to
// (kDrawingWidth, kDrawingHeight) bottom right. Arguments named option1, option2, ... are passed
// as the program lists them (UseChartFont); no kit here gives them a meaning.
class GraphicsKit {
 public:
  virtual ~GraphicsKit() = default;

  // kGfxAreaOpened after ConsoleGfx; kGfxChartDrawn and then kGfxChartShown
  // when a chart is complete (ShowChart).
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

// The label font for what is drawn next: kChartFont in white.
inline void UseChartFont(GraphicsKit& gfx) { gfx.GfxFont(kChartFont, 0, 0, 0, kWhite, 0, 0.0); }

// Shows a complete chart: the area keeps it while the console goes on.
inline void ShowChart(GraphicsKit& gfx) {
  gfx.GfxWindow(kGfxChartDrawn);
  gfx.GfxWindow(kGfxChartShown);
}

}  // namespace zarnel
