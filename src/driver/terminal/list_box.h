// The list box of the terminal console kit, apart from the terminal: which
// entry is selected, which entries are in view, what a key or a click does,
// and where the framed box stands over the 80 x 26 grid.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/kits.h"

namespace zarnel {

// The keys a list box acts on; every other key does nothing.
enum class ListKey { Up, Down, PageUp, PageDown, Home, End, Enter, Escape, Character, Other };

// Two presses on the same entry within this time make a double click (ms).
inline constexpr std::int64_t kDoubleClickMs = 400;

class ListBox {
 public:
  enum class State { Open, Chosen, Cancelled };

  // `entries`: the texts shown (entry 1 first, none of them empty);
  // `preselected`: the 1-based entry shown selected (out of range: entry 1);
  // `visible`: how many entries the box shows at once (at least 1).
  ListBox(std::vector<std::string> entries, int preselected, int visible);

  // Up, Down, PgUp, PgDn, Home and End move the selection; a character jumps
  // to the next entry that starts with it (letters in either case); Enter
  // chooses the selected entry and Esc cancels.
  State Press(ListKey key, char32_t character = 0);
  // A press of the left button on the entry shown in view row `row` (0 the
  // first row in view) at `time_ms`: selects it, and a second press on the
  // same entry within kDoubleClickMs chooses it. A row with no entry does
  // nothing.
  State Click(int row, std::int64_t time_ms);
  // The mouse wheel: `steps` entries down (negative: up).
  void Wheel(int steps);

  // Open until an entry is chosen or the box is cancelled.
  State CurrentState() const { return state_; }
  // The text returned: the chosen entry unchanged, or "" unless chosen.
  std::string Result() const;

  // The entries shown, entry 1 first.
  const std::vector<std::string>& Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // 0-based index of the selected entry (0 when there is none).
  int Selected() const { return selected_; }
  // 0-based index of the first entry in view.
  int Top() const { return top_; }
  // How many entries the box shows at once.
  int Visible() const { return visible_; }
  // Whether entries lie above or below the view (the box shows a mark).
  bool MoreAbove() const { return top_ > 0; }
  bool MoreBelow() const { return top_ + visible_ < Count(); }

 private:
  void Select(int index);

  std::vector<std::string> entries_;
  int selected_ = 0;
  int top_ = 0;
  int visible_ = 1;
  State state_ = State::Open;
  int last_click_ = -1;
  std::int64_t last_click_ms_ = 0;
};

// Where a list box stands on the grid: 1-based row and column of its
// top-left corner, its size in cells (frame included) and the number of
// entries in view. The box is: the top frame line carrying the title, the
// caption, a rule, the entries in view, the bottom frame line.
struct ListBoxFrame {
  int row = 1;
  int column = 1;
  int width = 0;
  int height = 0;
  int visible = 0;
  // Grid row of the first entry in view.
  int FirstEntryRow() const { return row + 3; }
};

// Rows of the box besides its entries: frame, caption and rule.
inline constexpr int kListBoxChrome = 4;
// The box never shows more entries than this at once; longer lists scroll.
inline constexpr int kListBoxMaxVisible = 16;

// Rows kept free below the row where the program writes next (that row
// included): room for the lines it writes while the box is shown again.
inline constexpr int kListBoxKeepClear = 4;

// Places the box for `count` entries on the `columns` x `rows` grid. `x` and
// `y` are the kit's placement values: kListBoxCentred or more centres the box
// along that axis, a smaller value is the cell offset from the grid's left or
// top edge. The box leaves rows `clear_row` to `clear_row` +
// kListBoxKeepClear - 1 uncovered when some position of the box, if need be
// with fewer entries in view, does so; it then takes the free position
// nearest the requested one.
ListBoxFrame PlaceListBox(int x, int y, std::string_view title, std::string_view caption,
                          std::span<const std::string> entries, int clear_row, int columns = 80,
                          int rows = 26);

}  // namespace zarnel
