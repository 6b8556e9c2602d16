#include "plot/drawing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zarnel {
namespace {

using ::testing::ElementsAre;

// DrawTo draws from the current position and moves it; DrawFrom only moves
// it; DrawLine leaves it alone; texts and ellipses stand at it.
TEST(RecordingGraphics, CurrentPositionSemantics) {
  RecordingGraphics gfx;
  gfx.DrawFrom(10, 20);
  gfx.DrawTo(30, 40);
  gfx.DrawTo(50, 45);
  gfx.DrawLine(0, 0, 1024, 512);
  gfx.DrawTextRow("abc", kTextRowFlag);
  gfx.DrawEllipse(14, 7);
  const Drawing& picture = gfx.Picture();
  EXPECT_THAT(picture.lines, ElementsAre(DrawnLine{10, 20, 30, 40}, DrawnLine{30, 40, 50, 45},
                                         DrawnLine{0, 0, 1024, 512}));
  EXPECT_THAT(picture.texts, ElementsAre(DrawnText{50, 45, "abc"}));
  EXPECT_THAT(picture.ellipses, ElementsAre(DrawnEllipse{50, 45, 14, 7}));
}

// The pen in force when a line is drawn decides whether it is dotted; the
// font colour goes with the text, the pen colour with lines and ellipses.
TEST(RecordingGraphics, PenAndFontApplyToWhatFollows) {
  RecordingGraphics gfx;
  gfx.Pen(0x0000FF, kPenGrid, 1);
  gfx.DrawLine(0, 1, 2, 3);
  gfx.DrawRect(1024, 512);
  gfx.Pen(kWhite, kPenSolid, 2);
  gfx.DrawLine(4, 5, 6, 7);
  gfx.GfxFont("Courier New", 0, 0, 0, 0x00FF00, 0, 0.0);
  gfx.DrawTextRow("t", kTextRowFlag);
  gfx.DrawEllipse(14, 7);
  const Drawing& picture = gfx.Picture();
  EXPECT_THAT(picture.lines, ElementsAre(DrawnLine{0, 1, 2, 3, true, 0x0000FF, 1},
                                         DrawnLine{4, 5, 6, 7, false, kWhite, 2}));
  EXPECT_THAT(picture.rects, ElementsAre(DrawnRect{1024, 512, true, 0x0000FF, 1}));
  EXPECT_EQ(picture.texts[0].colour, 0x00FF00u);
  EXPECT_EQ(picture.ellipses[0].colour, kWhite);
}

// GfxCLS empties the picture and gives it the brush colour; the list of
// calls keeps everything, and the revision moves on with every change.
TEST(RecordingGraphics, ClearEmptiesThePictureNotTheCalls) {
  RecordingGraphics gfx;
  gfx.DrawLine(0, 0, 1, 1);
  gfx.BrushColor(0x123456);
  const auto before = gfx.Revision();
  gfx.GfxCLS();
  EXPECT_GT(gfx.Revision(), before);
  EXPECT_EQ(gfx.Picture(), (Drawing{0x123456, {}, {}, {}, {}}));
  EXPECT_EQ(gfx.CallTexts(),
            (std::vector<std::string>{"DrawLine(0, 0, 1, 1)", "BrushColor(1193046)", "GfxCLS()"}));
  gfx.ClearCalls();
  EXPECT_TRUE(gfx.Calls().empty());
}

TEST(RecordingGraphics, CallsAreWrittenOutWithEveryArgument) {
  RecordingGraphics gfx;
  gfx.GfxWindow(2);
  gfx.GfxFont("Courier New", 0, 0, 0, kWhite, 0, 0.0);
  gfx.GfxFont("X", 1, 2, 3, 4, 5, 1.25);
  gfx.DrawTextRow("10^-2", kTextRowFlag);
  gfx.DrawFrom(-145, 620);
  EXPECT_THAT(gfx.CallTexts(),
              ElementsAre("GfxWindow(2)", "GfxFont(\"Courier New\", 0, 0, 0, 16777215, 0, 0)",
                          "GfxFont(\"X\", 1, 2, 3, 4, 5, 1.25)", "DrawTextRow(\"10^-2\", 16777216)",
                          "DrawFrom(-145, 620)"));
  EXPECT_EQ(gfx.WindowMode(), 2);
}

}  // namespace
}  // namespace zarnel
