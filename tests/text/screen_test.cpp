/*
 * Exercises Screen through its public calls: an 80-column text screen of kScreenRows rows with a
 * 1-based cursor. The tests check cell contents, cursor position, deferred scrolling, tab zones,
 * colour attributes, key waiting and the whole lines passed to a listener. Row trims trailing
 * blanks so expectations need no padding, and FillNumberedRows labels each row so a scroll's shift
 * can be read back. ScriptedInput stands in for the InputSource that WaitKey reads, and each test
 * builds its own Screen, so no state is shared between tests.
 */
#include "text/screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/screen_lines.h"

namespace zarnel {
namespace {

std::string Row(const Screen& s, int row) {
  std::string text = s.RowText(row);
  // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
  // is erased and the row compares equal to "".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Screen, TextAdvancesTheCursorAndLineEndsGoToTheNextRow) {
  Screen s;
  s.ScreenText("abc");
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 4);
  s.ScreenText("de");
  s.ScreenLineEnd();
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(Row(s, 1), "abcde");
}

// Writing the 80th character moves the cursor to column 1 of the next row at once, so the line end
// that follows starts a third row and leaves row 2 empty.
TEST(Screen, ExactlyEightyCharactersWrapSoALineEndLeavesAnEmptyRow) {
  Screen s;
  s.ScreenText(std::string(80, 'x'));
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorColumn(), 1);
  s.ScreenLineEnd();
  EXPECT_EQ(s.CursorRow(), 3);
  s.ScreenText("next");
  EXPECT_EQ(Row(s, 1), std::string(80, 'x'));
  EXPECT_EQ(Row(s, 2), "");
  EXPECT_EQ(Row(s, 3), "next");
}

TEST(Screen, LongTextWrapsOntoFollowingRows) {
  Screen s;
  s.ScreenText(std::string(85, 'y'));
  EXPECT_EQ(Row(s, 2), "yyyyy");
  EXPECT_EQ(s.CursorColumn(), 6);
}

// Fills rows 1..26 with their numbers so a scroll shows which rows moved.
void FillNumberedRows(Screen& s) {
  for (int r = 1; r <= kScreenRows; ++r) {
    s.MoveCursor(r, 1);
    s.ScreenText("row" + std::to_string(r));
  }
}

// After FillNumberedRows the cursor sits on row 26 just after "row26"; the line end moves every
// row up by one, drops "row1", and leaves a blank bottom row with the cursor at its start.
TEST(Screen, LineEndOnTheBottomRowScrollsByOne) {
  Screen s;
  FillNumberedRows(s);
  s.ScreenLineEnd();
  EXPECT_EQ(Row(s, 1), "row2");
  EXPECT_EQ(Row(s, 25), "row26");
  EXPECT_EQ(Row(s, 26), "");
  EXPECT_EQ(s.CursorRow(), kScreenRows);
  EXPECT_EQ(s.CursorColumn(), 1);
}

// On the bottom row the wrap after the 80th character cannot move down, so it only marks a scroll
// as pending and returns the cursor to column 1; the scroll is made when the next text arrives.
TEST(Screen, FullBottomRowScrollsOnlyWhenTheNextTextComes) {
  Screen s;
  FillNumberedRows(s);
  s.MoveCursor(kScreenRows, 1);
  s.ScreenText(std::string(80, 'z'));
  EXPECT_TRUE(s.ScrollPending());
  EXPECT_EQ(Row(s, 1), "row1");  // nothing has moved yet
  EXPECT_EQ(s.CursorRow(), kScreenRows);
  EXPECT_EQ(s.CursorColumn(), 1);
  s.ScreenText("after");
  EXPECT_FALSE(s.ScrollPending());
  EXPECT_EQ(Row(s, 1), "row2");
  EXPECT_EQ(Row(s, 25), std::string(80, 'z'));
  EXPECT_EQ(Row(s, 26), "after");
}

// The pending scroll and the line end each scroll once, so rows move up by two: "row3" reaches the
// top and the 'z' row written on row 26 ends on row 24.
TEST(Screen, LineEndWithAPendingScrollScrollsTwice) {
  Screen s;
  FillNumberedRows(s);
  s.MoveCursor(kScreenRows, 1);
  s.ScreenText(std::string(80, 'z'));
  s.ScreenLineEnd();
  EXPECT_EQ(Row(s, 1), "row3");
  EXPECT_EQ(Row(s, 24), std::string(80, 'z'));
  EXPECT_EQ(Row(s, 25), "");
  EXPECT_EQ(Row(s, 26), "");
  EXPECT_EQ(s.CursorRow(), kScreenRows);
  EXPECT_EQ(s.CursorColumn(), 1);
}

// The pending scroll is dropped, not carried out: the 'z' row stays on row 26 and the next
// character lands where the cursor was moved.
TEST(Screen, MoveCursorClearsAPendingScroll) {
  Screen s;
  s.MoveCursor(kScreenRows, 1);
  s.ScreenText(std::string(80, 'z'));
  ASSERT_TRUE(s.ScrollPending());
  s.MoveCursor(3, 5);
  EXPECT_FALSE(s.ScrollPending());
  s.ScreenText("q");
  EXPECT_EQ(Row(s, 26), std::string(80, 'z'));
  EXPECT_EQ(s.At(3, 5).ch, 'q');
}

// Starting from (4,7), a coordinate that is zero, negative, above 26 rows or above 80 columns is
// left unchanged while the other one still moves; (26,80) shows the bottom-right cell is accepted.
TEST(Screen, MoveCursorKeepsACoordinateThatIsZeroOrOffTheScreen) {
  struct Case {
    int row, column, want_row, want_column;
  } cases[] = {
      {25, 0, 25, 7}, {0, 12, 4, 12}, {27, 3, 4, 3},
      {5, 81, 5, 7},  {-1, -1, 4, 7}, {26, 80, 26, 80},
  };
  for (const Case& c : cases) {
    Screen s;
    s.MoveCursor(4, 7);
    s.MoveCursor(c.row, c.column);
    EXPECT_EQ(s.CursorRow(), c.want_row) << c.row << "," << c.column;
    EXPECT_EQ(s.CursorColumn(), c.want_column) << c.row << "," << c.column;
  }
}

// Zones begin at columns 1, 15, 29 and so on, and from any column, a zone start included, the
// cursor goes on to the next zone start: 14 goes to 15 but 15 goes to 29.
TEST(Screen, NextZoneWritesBlanksToTheNextFourteenColumnZone) {
  struct Case {
    int column, want_column;
  } cases[] = {{1, 15}, {2, 15}, {14, 15}, {15, 29}, {29, 43}, {70, 71}, {71, 81}, {80, 81}};
  for (const Case& c : cases) {
    Screen s;
    s.MoveCursor(2, c.column);
    s.ScreenNextZone();
    // From column 71 or 80 the blanks carry the cursor onto row 3, which is recorded as column 81
    // so one table covers both outcomes.
    int column = s.CursorRow() == 3 ? 81 : s.CursorColumn();
    EXPECT_EQ(column, c.want_column) << "from column " << c.column;
  }
}

// The prefix fills columns 1 to 28 and leaves the cursor on zone start 29, so the call moves on to
// 43 and writes 14 blanks.
TEST(Screen, NextZoneAfterTheOutflowPrefixWritesFourteenBlanks) {
  Screen s;
  s.ScreenText("The number of outflows from ");
  s.ScreenNextZone();
  s.ScreenText("x");
  EXPECT_EQ(Row(s, 1), "The number of outflows from " + std::string(14, ' ') + "x");
}

// The expected " 1.5 |" also shows a blank written before the digits.
TEST(Screen, NumberIsFollowedByOneBlank) {
  Screen s;
  s.ScreenNumber(1.5);
  s.ScreenText("|");
  EXPECT_EQ(Row(s, 1), " 1.5 |");
}

// Cell attributes pack background * 16 + foreground, so colours (15, 1) give 31, while the cell
// written before SetColours keeps the default 0x07; ClearScreen blanks the screen in the current
// colours and puts the cursor on row 1.
TEST(Screen, ColoursApplyToLaterOutputAndToClearScreen) {
  Screen s;
  s.ScreenText("a");
  s.SetColours(15, 1);
  s.ScreenText("b");
  EXPECT_EQ(s.At(1, 1).attr, 0x07);
  EXPECT_EQ(s.At(1, 2).attr, 1 * 16 + 15);
  s.SetColours(16, 4);  // 16 keeps the foreground
  EXPECT_EQ(s.Foreground(), 15);
  EXPECT_EQ(s.Background(), 4);
  s.ClearScreen();
  EXPECT_EQ(s.At(26, 80).attr, 4 * 16 + 15);
  EXPECT_EQ(s.At(1, 1).ch, ' ');
  EXPECT_EQ(s.CursorRow(), 1);
}

// Each of the five bytes, CR, LF and 0x1A included, takes one cell, so the cursor ends on column 6
// and no line end or row change happens.
TEST(Screen, ControlBytesLandInCellsUninterpreted) {
  Screen s;
  s.ScreenText(std::string("a\r\nb\x1a", 5));
  EXPECT_EQ(s.At(1, 2).ch, '\r');
  EXPECT_EQ(s.At(1, 3).ch, '\n');
  EXPECT_EQ(s.CursorColumn(), 6);
}

// Hands out the scripted events front first; Left reports how many the screen has not yet
// consumed.
class ScriptedInput : public InputSource {
 public:
  explicit ScriptedInput(std::vector<InputEvent> events) : events_(events.begin(), events.end()) {}
  InputEvent NextEvent() override {
    InputEvent e = events_.front();
    events_.pop_front();
    return e;
  }
  std::size_t Left() const { return events_.size(); }

 private:
  std::deque<InputEvent> events_;
};

// WaitKey consumes events up to and including the first key, 'x', so exactly one event, 'y',
// remains.
TEST(Screen, WaitKeyIgnoresModifiersAndOtherEventsUntilAKey) {
  ScriptedInput input({{InputKind::Modifier},
                       {InputKind::OtherMouse},
                       {InputKind::LeftClick},
                       {InputKind::Other},
                       {InputKind::Key, 'x'},
                       {InputKind::Key, 'y'}});
  Screen s;
  s.SetInput(&input);
  s.WaitKey();
  EXPECT_EQ(input.Left(), 1u);  // the left click did not count: mouse input is off
  EXPECT_EQ(s.KeyWaits(), 1);
}

// With mouse input on, the left click ends the wait, so the 'y' key stays unread.
TEST(Screen, WaitKeyTakesALeftClickOnceMouseInputIsOn) {
  ScriptedInput input({{InputKind::Modifier}, {InputKind::LeftClick}, {InputKind::Key, 'y'}});
  Screen s;
  s.SetInput(&input);
  s.SetMouseInput(true);
  s.WaitKey();
  EXPECT_EQ(input.Left(), 1u);
}

// The listener receives a row's text when a line ends. Rewriting row 2 from column 25 keeps its
// first 24 columns, so the second report holds the old prefix, the blank in column 24 and the new
// number. The extra line end reports the empty row 3.
TEST(Screen, ListenerGetsWholeLinesAlsoWhenALineIsOverwrittenInPlace) {
  testing::ScreenLines recorder;
  Screen s;
  s.SetListener(&recorder);
  s.PrintLine("Computations started:");
  s.ScreenText(" Time (d) post intake =");
  s.ScreenNumber(0);
  s.ScreenLineEnd();
  s.MoveCursor(2, 25);
  s.ScreenText(" 1.00E-01");
  s.ScreenLineEnd();
  s.ScreenLineEnd();
  s.MoveCursor(1, 51);  // far from the text of its row: a line of its own
  s.PrintLine("T Body Retention");
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{
                                "Computations started:", " Time (d) post intake = 0 ",
                                " Time (d) post intake =  1.00E-01", "", "T Body Retention"}));
}

}  // namespace
}  // namespace zarnel
