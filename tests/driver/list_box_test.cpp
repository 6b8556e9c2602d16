/*
 * Checks the terminal list box and its helpers against tables of worked cases. Each case builds a
 * ListBox from its entries, a 1-based preselected entry and a count of rows in view, drives it
 * with Press, Click or Wheel, and reads back Selected and Top, which are both 0-based.
 * PlaceListBox is checked for the frame it returns for a requested position, a title, a caption,
 * the entries and a row to keep clear. TerminalColour is checked for its mapping of the sixteen
 * console colours. Every table row uses a fresh box, so no case depends on another.
 */
#include "driver/terminal/list_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/terminal/terminal.h"

namespace zarnel {
namespace {

// Eight groups whose initials repeat (L, B and U twice each), so the letter cases can step from
// one match to the next and wrap around.
const std::vector<std::string> kGroups = {"Lung",    "Blood", "Liver", "Bone",
                                          "Ub_Cont", "Urine", "Feces", "Total"};

struct MoveCase {
  const char* name;
  // 1-based, unlike selected: preselected 5 gives selected 4, and with three rows Top 2 shows
  // entries 2 to 4 with the selection on the bottom row.
  int preselected;
  std::vector<ListKey> keys;
  char32_t character;  // for ListKey::Character
  int selected;        // 0-based, after the keys
  // 0-based index of the first entry in view; with three rows the view holds entries Top to Top +
  // 2.
  int top;
};

TEST(ListBox, KeysMoveTheSelectionAndKeepItInView) {
  // Eight entries, three in view.
  const MoveCase cases[] = {
      {"preselected entry shown", 5, {}, 0, 4, 2},
      {"preselected out of range is entry 1", 0, {}, 0, 0, 0},
      {"preselected past the end is entry 1", 9, {}, 0, 0, 0},
      {"down", 1, {ListKey::Down}, 0, 1, 0},
      {"down scrolls one row", 1, {ListKey::Down, ListKey::Down, ListKey::Down}, 0, 3, 1},
      {"up at the top stays", 1, {ListKey::Up}, 0, 0, 0},
      {"down at the bottom stays", 8, {ListKey::Down}, 0, 7, 5},
      {"page down moves a page less one", 1, {ListKey::PageDown}, 0, 2, 0},
      {"page down twice", 1, {ListKey::PageDown, ListKey::PageDown}, 0, 4, 2},
      {"page up from the end", 8, {ListKey::PageUp}, 0, 5, 5},
      {"end", 2, {ListKey::End}, 0, 7, 5},
      {"home", 7, {ListKey::Home}, 0, 0, 0},
      {"letter jumps to the next match", 1, {ListKey::Character}, U'b', 1, 0},
      {"letter again goes on to the following match", 2, {ListKey::Character}, U'B', 3, 1},
      {"letter wraps around", 4, {ListKey::Character}, U'l', 0, 0},
      {"letter of the selected entry only keeps it", 8, {ListKey::Character}, U't', 7, 5},
      {"letter without a match keeps the selection", 3, {ListKey::Character}, U'z', 2, 0},
      {"other keys do nothing", 3, {ListKey::Other}, 0, 2, 0},
  };
  // Traces: page down from entry 0 moves 3 - 1 = 2 rows; 'B' from Blood (1) skips to Bone (3) and
  // scrolls Top to 1; 'l' from Bone (3) finds no L after it and wraps to Lung (0), passing Liver
  // (2). Letters match regardless of case.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListBox box(kGroups, c.preselected, 3);
    // None of these keys closes the box, so every Press must report Open.
    for (ListKey key : c.keys) EXPECT_EQ(box.Press(key, c.character), ListBox::State::Open);
    EXPECT_EQ(box.Selected(), c.selected);
    EXPECT_EQ(box.Top(), c.top);
  }
}

TEST(ListBox, EnterChoosesTheEntryUnchangedAndEscCancels) {
  // The trailing blanks of "MODEL1  " show that Result returns the entry as listed, without
  // trimming.
  ListBox chosen({"MODEL1  ", "MODEL2"}, 1, 5);
  EXPECT_EQ(chosen.Result(), "");
  EXPECT_EQ(chosen.Press(ListKey::Enter), ListBox::State::Chosen);
  EXPECT_EQ(chosen.Result(), "MODEL1  ");
  // A closed box takes no more keys.
  EXPECT_EQ(chosen.Press(ListKey::Escape), ListBox::State::Chosen);
  EXPECT_EQ(chosen.Result(), "MODEL1  ");

  ListBox cancelled({"MODEL1", "MODEL2"}, 2, 5);
  EXPECT_EQ(cancelled.Press(ListKey::Escape), ListBox::State::Cancelled);
  EXPECT_EQ(cancelled.Result(), "");

  // With no entries, moves and letters leave the box open, and Enter cancels because there is
  // nothing to choose.
  ListBox empty({}, 1, 5);
  EXPECT_EQ(empty.Press(ListKey::Down), ListBox::State::Open);
  EXPECT_EQ(empty.Press(ListKey::Character, U'a'), ListBox::State::Open);
  EXPECT_EQ(empty.Press(ListKey::Enter), ListBox::State::Cancelled);
  EXPECT_EQ(empty.Result(), "");
}

TEST(ListBox, ClickSelectsAndDoubleClickChooses) {
  ListBox box(kGroups, 1, 3);
  box.Press(ListKey::End);  // view: entries 5..7
  // Click takes a row within the view (0 is the top row, here entry 5) and a time in milliseconds.
  EXPECT_EQ(box.Click(0, 1000), ListBox::State::Open);
  EXPECT_EQ(box.Selected(), 5);
  // A second press on another entry only selects that one.
  EXPECT_EQ(box.Click(1, 1100), ListBox::State::Open);
  EXPECT_EQ(box.Selected(), 6);
  // Too slow for a double click.
  EXPECT_EQ(box.Click(1, 1100 + kDoubleClickMs + 1), ListBox::State::Open);
  // Rows off the list or off the box do nothing.
  EXPECT_EQ(box.Click(3, 3000), ListBox::State::Open);
  EXPECT_EQ(box.Click(-1, 3000), ListBox::State::Open);
  EXPECT_EQ(box.Selected(), 6);
  // Two quick presses on one entry.
  EXPECT_EQ(box.Click(2, 5000), ListBox::State::Open);
  // The second press comes exactly kDoubleClickMs after the first and still counts as a double
  // click; one millisecond more, as tried above, does not.
  EXPECT_EQ(box.Click(2, 5000 + kDoubleClickMs), ListBox::State::Chosen);
  EXPECT_EQ(box.Result(), "Total");

  ListBox short_list({"A", "B"}, 1, 5);
  // Row 2 lies inside the five-row box but past the last of the two entries, so the selection
  // stays on entry 0.
  EXPECT_EQ(short_list.Click(2, 0), ListBox::State::Open);  // an empty row of the box
  EXPECT_EQ(short_list.Selected(), 0);
}

TEST(ListBox, WheelMovesTheSelection) {
  ListBox box(kGroups, 1, 3);
  // Wheel(4) moves from entry 0 to 4 and scrolls Top to 2 to keep the selection on the bottom row;
  // Wheel(-10) stops at entry 0, with entries 3 to 7 still out of view below.
  box.Wheel(4);
  EXPECT_EQ(box.Selected(), 4);
  EXPECT_EQ(box.Top(), 2);
  box.Wheel(-10);
  EXPECT_EQ(box.Selected(), 0);
  EXPECT_TRUE(box.MoreBelow());
  EXPECT_FALSE(box.MoreAbove());
}

// Builds GROUP1 to GROUPn, names shorter than the caption, so the width in these cases follows the
// title line.
std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back("GROUP" + std::to_string(i));
  return names;
}

struct PlaceCase {
  const char* name;
  int x;
  int y;
  int entries;
  // Row whose next lines the box leaves free; in the expected frames it and the three rows after
  // it stay uncovered, e.g. clear_row 5 puts the box at row 9.
  int clear_row;
  ListBoxFrame expected;  // row, column, width, height, visible
};

TEST(PlaceListBox, PlacesTheBoxAsAskedAndKeepsTheNextLinesFree) {
  // The titles of the two boxes of the program; "Select Input File" and its
  // caption need 30 columns (caption + 2 blanks + 2 frame lines).
  const PlaceCase cases[] = {
      {"centred both ways", 32766, 32766, 3, 6, {10, 26, 30, 7, 3}},
      {"left edge, centred down, next lines below", 0, 32766, 5, 25, {9, 1, 30, 9, 5}},
      {"moves up off the rows kept free", 0, 32766, 10, 15, {1, 1, 30, 14, 10}},
      {"moves down off the rows kept free", 32766, 32766, 10, 5, {9, 26, 30, 14, 10}},
      {"fewer entries in view when no place is free", 0, 32766, 14, 13, {1, 1, 30, 12, 8}},
      {"long lists scroll", 32766, 32766, 40, 1, {5, 26, 30, 20, 16}},
      {"an offset from the top left", 3, 2, 2, 20, {3, 4, 30, 6, 2}},
      {"an offset too far keeps the box on the grid", 70, 30, 2, 1, {21, 51, 30, 6, 2}},
  };
  // In every expected frame the height is visible + 4 and the width 30. 32766 asks for centring:
  // column (80 - 30) / 2 + 1 = 26 and, on 26 rows, row (26 - 7) / 2 + 1 = 10. An offset too far is
  // pulled back so the box ends on row 26 and column 80: 26 - 6 + 1 = 21 and 80 - 30 + 1 = 51.
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> entries = Names(c.entries);
    const ListBoxFrame f = PlaceListBox(c.x, c.y, "Select Input File", "ZARNEL Input Files (*.INP)",
                                        entries, c.clear_row);
    EXPECT_EQ(f.row, c.expected.row);
    EXPECT_EQ(f.column, c.expected.column);
    EXPECT_EQ(f.width, c.expected.width);
    EXPECT_EQ(f.height, c.expected.height);
    EXPECT_EQ(f.visible, c.expected.visible);
  }
}

TEST(PlaceListBox, WidthFollowsTheLongestTextAndStaysOnTheGrid) {
  const std::vector<std::string> one = {"A"};
  EXPECT_EQ(PlaceListBox(0, 0, "T", "C", one, 20).width, 24);  // the key hint's width
  const std::vector<std::string> long_name = {std::string(40, 'X')};
  // A 40-character entry gives 40 + 4; a 100-character one is capped at the 80 columns and,
  // centred, starts at column 1.
  EXPECT_EQ(PlaceListBox(0, 0, "T", "C", long_name, 20).width, 44);
  const std::vector<std::string> too_long = {std::string(100, 'X')};
  const ListBoxFrame f = PlaceListBox(32766, 32766, "T", "C", too_long, 20);
  EXPECT_EQ(f.width, 80);
  EXPECT_EQ(f.column, 1);
}

TEST(TerminalColour, SwapsRedAndBlueAndKeepsBright) {
  // Console: 1 blue, 2 green, 4 red, 8 bright. Terminal: 1 red, 2 green,
  // 4 blue, 8 bright.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // E.g. console 12, bright red (8 + 4), becomes terminal 9 (8 + 1).
  for (int c = 0; c < 16; ++c) EXPECT_EQ(TerminalColour(c), expected[c]) << "console colour " << c;
}

}  // namespace
}  // namespace zarnel
