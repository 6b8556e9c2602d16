#include "plot/braille.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/retention_chart.h"
#include "support/fake_graphics_area.h"
#include "text/screen.h"

namespace zarnel {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What the text cells of a row say, every other cell blank.
std::string TextOfRow(const BrailleArea& area, int row) {
  std::string out;
  for (int column = 1; column <= area.columns; ++column) {
    const AreaCell& cell = area.At(row, column);
    out += cell.braille == 0 ? static_cast<char>(cell.ch) : ' ';
  }
  return out;
}

int DotCount(const BrailleArea& area) {
  int dots = 0;
  for (const AreaCell& cell : area.cells) {
    if (cell.braille != 0) dots += __builtin_popcount(cell.braille - 0x2800);
  }
  return dots;
}

// The frame runs along the outermost dots of the 39 x 23 cells.
TEST(Braille, FrameAlongTheEdgesOfTheArea) {
  Drawing picture;
  picture.rects.push_back(DrawnRect{1024, 512});
  const std::vector<std::string> lines = BrailleLines(RenderBraille(picture));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "⡏" + Repeat("⠉", 37) + "⢹");
  for (int row = 1; row < 22; ++row) EXPECT_EQ(lines[row], "⡇" + Repeat(" ", 37) + "⢸");
  EXPECT_EQ(lines[22], "⣇" + Repeat("⣀", 37) + "⣸");
}

// A solid line sets every dot on its way, a grid line every other one.
TEST(Braille, GridLinesComeOutDotted) {
  Drawing solid;
  solid.lines.push_back(DrawnLine{0, 256, 1024, 256, false});
  Drawing dotted;
  dotted.lines.push_back(DrawnLine{0, 256, 1024, 256, true});
  EXPECT_EQ(BrailleLines(RenderBraille(solid))[11], Repeat("⠤", 39));
  EXPECT_EQ(BrailleLines(RenderBraille(dotted))[11], Repeat("⠄", 39));
  EXPECT_EQ(DotCount(RenderBraille(solid)), 78);
  EXPECT_EQ(DotCount(RenderBraille(dotted)), 39);

  Drawing vertical;
  vertical.lines.push_back(DrawnLine{512, 512, 512, 0, true});
  EXPECT_EQ(DotCount(RenderBraille(vertical)), 46);  // 92 dots down, every other one
}

// A 14 x 7 marker is about one dot at this resolution; it is drawn as a
// 3 x 3 cluster so that it stands out.
TEST(Braille, MarkerShowsAsADotCluster) {
  Drawing picture;
  picture.ellipses.push_back(DrawnEllipse{512, 256, 14, 7});
  EXPECT_EQ(DotCount(RenderBraille(picture)), 9);
}

// Coordinates far outside the space are cut off: nothing outside shows, a
// line across the whole int range neither hangs nor overflows.
TEST(Braille, OutsideTheSpaceIsCutOff) {
  Drawing picture;
  picture.lines.push_back(DrawnLine{-2147483647, 256, 2147483647, 256, false});
  picture.lines.push_back(DrawnLine{0, 600, 1024, 600, false});
  picture.ellipses.push_back(DrawnEllipse{291, 620, 14, 7});
  picture.ellipses.push_back(DrawnEllipse{-145, 31, 14, 7});
  picture.texts.push_back(DrawnText{-5, 0, "x"});
  picture.texts.push_back(DrawnText{1000, 0, "10^0"});
  const BrailleArea area = RenderBraille(picture);
  EXPECT_EQ(DotCount(area), 78);                               // the one line across the area
  EXPECT_EQ(TextOfRow(area, 1), std::string(37, ' ') + "10");  // cut at the right edge
}

// The retention chart: labels stand in the cells of their grid lines; the
// time labels on the row above the bottom edge, one blank kept between
// neighbours that would otherwise run together.
TEST(Braille, RetentionChartLabelsLandInTheirCells) {
  testing::FakeGraphicsArea graphics_area;
  RecordingGraphics gfx;
  Screen screen;
  ChartDevice device{graphics_area, gfx, screen};
  OpenRetentionChart(device, 0.01f, 110000.0f, 1.1e-5f, 1.0f);
  const BrailleArea area = RenderBraille(gfx.Picture());

  struct Row {
    int row;
    std::string text;
  };
  const Row rows[] = {
      {1, "10^0"},   {5, "10^-1"},  {10, "10^-2"},
      {14, "10^-3"}, {19, "10^-4"}, {22, "10^-2 10^-1 10^0 10^1 10^2 10^3  10^4"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TextOfRow(area, r.row), r.text + std::string(39 - r.text.size(), ' '))
        << "row " << r.row;
  }
  // A value label shares its cell row with the dots of its grid line.
  EXPECT_NE(area.At(19, 10).braille, 0u);
  // The bottom edge stays whole under the time labels.
  EXPECT_EQ(BrailleLines(area)[22].substr(0, 3), "⣇");
}

}  // namespace
}  // namespace zarnel
