/*
 * Keeps a list box's selection, scroll position and state, and works out where its frame stands on
 * the grid. Every move goes through Select. Press, Click and Wheel act only while the box is Open,
 * so a chosen or cancelled box ignores further input.
 */
#include "driver/terminal/list_box.h"

#include <algorithm>
#include <cstdlib>

namespace zarnel {

namespace {

// Letters match in either case; every other character as it is.
char32_t Fold(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The inner width of a box (between the two frame lines) never goes below
// the width of the key hint in the bottom frame line.
constexpr int kMinInnerWidth = 22;

}  // namespace

ListBox::ListBox(std::vector<std::string> entries, int preselected, int visible)
    : entries_(std::move(entries)), visible_(std::max(visible, 1)) {
  // preselected is 1-based: with 5 entries, 3 selects index 2, while 0 or 6 selects index 0.
  Select(preselected >= 1 && preselected <= Count() ? preselected - 1 : 0);
}

void ListBox::Select(int index) {
  if (entries_.empty()) {
    selected_ = 0;
    top_ = 0;
    return;
  }
  selected_ = std::clamp(index, 0, Count() - 1);
  // Keep the selection in view, moving the view as little as possible.
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + visible_) top_ = selected_ - visible_ + 1;
  // top never passes Count - visible, so the last page stays full: with 10 entries and 4 visible,
  // top is at most 6, and a list shorter than the view keeps top at 0.
  top_ = std::clamp(top_, 0, std::max(Count() - visible_, 0));
}

ListBox::State ListBox::Press(ListKey key, char32_t character) {
  if (state_ != State::Open) return state_;
  switch (key) {
    case ListKey::Up:
      Select(selected_ - 1);
      break;
    case ListKey::Down:
      Select(selected_ + 1);
      break;
    case ListKey::PageUp:
      // A page is visible - 1 entries, so one entry of the old view stays in view; a view of 1
      // moves by 1.
      Select(selected_ - (visible_ - 1 > 0 ? visible_ - 1 : 1));
      break;
    case ListKey::PageDown:
      Select(selected_ + (visible_ - 1 > 0 ? visible_ - 1 : 1));
      break;
    case ListKey::Home:
      Select(0);
      break;
    case ListKey::End:
      Select(Count() - 1);
      break;
    case ListKey::Enter:
      // With nothing to choose from, Enter can only cancel.
      state_ = entries_.empty() ? State::Cancelled : State::Chosen;
      break;
    case ListKey::Escape:
      state_ = State::Cancelled;
      break;
    case ListKey::Character: {
      const char32_t wanted = Fold(character);
      for (int step = 1; step <= Count(); ++step) {
        // The search starts after the selection and wraps around, so pressing the same letter
        // again cycles through the entries that start with it, and the current entry is checked
        // last.
        const int i = (selected_ + step) % Count();
        const std::string& entry = entries_[static_cast<std::size_t>(i)];
        if (Fold(static_cast<unsigned char>(entry[0])) == wanted) {
          Select(i);
          break;
        }
      }
      break;
    }
    case ListKey::Other:
      break;
  }
  return state_;
}

ListBox::State ListBox::Click(int row, std::int64_t time_ms) {
  if (state_ != State::Open) return state_;
  const int index = top_ + row;
  if (row < 0 || row >= visible_ || index >= Count()) return state_;
  // Requiring time_ms >= last_click_ms_ keeps a clock that went backwards from making a double
  // click.
  const bool second = index == last_click_ && time_ms - last_click_ms_ <= kDoubleClickMs &&
                      time_ms >= last_click_ms_;
  Select(index);
  if (second) {
    state_ = State::Chosen;
    last_click_ = -1;
  } else {
    last_click_ = index;
    last_click_ms_ = time_ms;
  }
  return state_;
}

void ListBox::Wheel(int steps) {
  if (state_ == State::Open) Select(selected_ + steps);
}

std::string ListBox::Result() const {
  if (state_ != State::Chosen || entries_.empty()) return "";
  return entries_[static_cast<std::size_t>(selected_)];
}

ListBoxFrame PlaceListBox(int x, int y, std::string_view title, std::string_view caption,
                          std::span<const std::string> entries, int clear_row, int columns,
                          int rows) {
  ListBoxFrame frame;
  const int count = static_cast<int>(entries.size());

  int inner = kMinInnerWidth;
  inner = std::max(inner, static_cast<int>(title.size()) + 4);  // "─ " title " ─"
  inner = std::max(inner, static_cast<int>(caption.size()) + 2);
  for (const std::string& entry : entries)
    inner = std::max(inner, static_cast<int>(entry.size()) + 2);
  frame.width = std::min(inner + 2, columns);
  // Centring rounds down, so a 30-wide box on 80 columns starts at column 26. An offset x is
  // 0-based, so x + 1 is the column, clamped to keep the box on the grid.
  frame.column = x >= kListBoxCentred ? (columns - frame.width) / 2 + 1
                                      : std::clamp(x + 1, 1, columns - frame.width + 1);

  const int wanted = std::clamp(count, 1, std::min(kListBoxMaxVisible, rows - kListBoxChrome));
  auto requested_row = [&](int height) {
    return y >= kListBoxCentred ? (rows - height) / 2 + 1 : std::clamp(y + 1, 1, rows - height + 1);
  };
  const int clear_first = clear_row;
  const int clear_last = clear_row + kListBoxKeepClear - 1;

  // Smaller boxes are tried down to 3 entries in view (or wanted, if smaller). Each height takes
  // the free top nearest the requested one, and on a tie the first found.
  for (int visible = wanted; visible >= std::min(wanted, 3); --visible) {
    const int height = visible + kListBoxChrome;
    const int want = requested_row(height);
    int best = 0;
    for (int top = 1; top + height - 1 <= rows; ++top) {
      const int bottom = top + height - 1;
      // A box is rejected when its span meets the kept rows; kept rows 20 to 23 reject a box from
      // 15 to 20.
      if (bottom >= clear_first && top <= clear_last) continue;
      if (best == 0 || std::abs(top - want) < std::abs(best - want)) best = top;
    }
    if (best != 0) {
      frame.row = best;
      frame.height = height;
      frame.visible = visible;
      return frame;
    }
  }
  // When no size leaves the rows clear, the box keeps its full size at the requested place and
  // covers them.
  frame.visible = wanted;
  frame.height = wanted + kListBoxChrome;
  frame.row = requested_row(frame.height);
  return frame;
}

}  // namespace zarnel
