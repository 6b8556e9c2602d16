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

// The retention chart: the labels stand beside the plot, as in the saved
// charts, never over its grid or curve: the value labels right-aligned in
// a margin on the rows of their grid lines, the time labels on a row below
// the plot, each centred under its line, one that would run into its left
// neighbour left out.
TEST(Braille, RetentionChartLabelsStandBesideThePlot) {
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
      {1, " 10^0"},  {5, "10^-1"},  {9, "10^-2"},
      {14, "10^-3"}, {18, "10^-4"}, {23, "   10^-2    10^0 10^1 10^2 10^3"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TextOfRow(area, r.row), r.text + std::string(39 - r.text.size(), ' '))
        << "row " << r.row;
  }
  const std::vector<std::string> lines = BrailleLines(area);
  ASSERT_EQ(lines.size(), 23u);
  // The frame is whole: its corners and edges at the margin and above the
  // row of time labels.
  EXPECT_EQ(lines[0].substr(5, 3), "⡏");
  EXPECT_EQ(lines[21], "     ⣇⣀⣀⣀⣐⣀⣀⣀⣀⣐⣀⣀⣀⣀⣐⣀⣀⣀⣀⣂⣀⣀⣀⣀⣂⣀⣀⣀⣐⣀⣀⣀⣀⣸");
  // A grid line runs from the frame to the frame, beside its label.
  EXPECT_EQ(lines[8], "10^-2⡇⠄⠄⠄⢔⠄⠄⠄⠄⢔⠄⠄⠄⠄⢔⠄⠄⠄⠄⡆⠄⠄⠄⠄⡆⠄⠄⠄⢔⠄⠄⠄⠄⢼");
  // No text in the plot area, no dot in the margin or on the label row.
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 39; ++column) {
      const AreaCell& cell = area.At(row, column);
      const bool beside = column <= 5 || row == 23;
      if (beside) {
        EXPECT_EQ(cell.braille, 0u) << row << "," << column;
      } else {
        EXPECT_EQ(cell.ch, ' ') << row << "," << column;
      }
    }
  }
}

// Labels that would leave no room for a plot are left out, and the plot
// keeps the whole area.
TEST(Braille, AnAreaTooSmallForLabelsShowsThePlotAlone) {
  Drawing picture;
  picture.rects.push_back(DrawnRect{1024, 512});
  picture.texts.push_back(DrawnText{0, 0, "10^0"});
  picture.texts.push_back(DrawnText{0, 490, "10^-2"});
  const BrailleArea area = RenderBraille(picture, 5, 3);
  EXPECT_EQ(BrailleLines(area), (std::vector<std::string>{"⡏⠉⠉⠉⢹", "⡇   ⢸", "⣇⣀⣀⣀⣸"}));
}

}  // namespace
}  // namespace zarnel
