#include "text/screen.h"

#include "text/number_text.h"

namespace zarnel {

namespace {
constexpr int kZoneWidth = 14;
}

Screen::Screen() {
  for (auto& row : cells_)
    row.fill(Cell{' ', static_cast<unsigned char>(background_ * 16 + foreground_)});
}

void Screen::Changed() {
  if (listener_) listener_->OnChange();
}

void Screen::FlushLine() {
  if (line_open_ && listener_) listener_->OnLine(line_);
  line_.clear();
  line_open_ = false;
}

void Screen::Scroll() {
  for (int r = 1; r < kScreenRows; ++r) cells_[r - 1] = cells_[r];
  cells_[kScreenRows - 1].fill(
      Cell{' ', static_cast<unsigned char>(background_ * 16 + foreground_)});
}

void Screen::PutByte(unsigned char byte) {
  if (scroll_pending_) {
    scroll_pending_ = false;
    Scroll();
  }
  cells_[row_ - 1][column_ - 1] =
      Cell{byte, static_cast<unsigned char>(background_ * 16 + foreground_)};
  if (++column_ > kScreenColumns) {
    column_ = 1;
    if (row_ < kScreenRows) {
      ++row_;
    } else {
      scroll_pending_ = true;
    }
  }
}

void Screen::ScreenText(std::string_view text) {
  if (!line_open_) {
    // Text written after a cursor move right next to what stands in its row
    // (at most one blank between) continues that row's line: the line comes
    // out whole, as when a progress value overwrites itself in place. Text
    // placed further off, such as a chart title, is a line of its own.
    line_open_ = true;
    if (!scroll_pending_) {
      int last = column_ - 1;
      while (last >= 1 && cells_[row_ - 1][last - 1].ch == ' ') --last;
      if (last >= 1 && column_ - last <= 2) {
        for (int c = 1; c < column_; ++c) line_ += static_cast<char>(cells_[row_ - 1][c - 1].ch);
      }
    }
  }
  line_ += text;
  for (char c : text) PutByte(static_cast<unsigned char>(c));
  Changed();
}

void Screen::ScreenNumber(double x) { ScreenText(NumberText(x) + " "); }

void Screen::ScreenLineEnd() {
  line_open_ = true;  // an empty line is a line too
  FlushLine();
  if (row_ == kScreenRows) {
    Scroll();
    if (scroll_pending_) Scroll();
    scroll_pending_ = false;
    column_ = 1;
  } else {
    ++row_;
    column_ = 1;
  }
  Changed();
}

void Screen::ScreenNextZone() {
  // Zones start at columns 1, 15, 29, ...; at least one blank is written, and
  // a zone beyond the end of the row ends at the row's end.
  int next = ((column_ - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  if (next > kScreenColumns + 1) next = kScreenColumns + 1;
  ScreenText(std::string(next - column_, ' '));
}

void Screen::PrintLine(std::string_view text) {
  ScreenText(text);
  ScreenLineEnd();
}

void Screen::MoveCursor(int row, int column) {
  FlushLine();
  if (row >= 1 && row <= kScreenRows) row_ = row;
  if (column >= 1 && column <= kScreenColumns) column_ = column;
  scroll_pending_ = false;
  Changed();
}

void Screen::ClearScreen() {
  FlushLine();
  for (auto& row : cells_)
    row.fill(Cell{' ', static_cast<unsigned char>(background_ * 16 + foreground_)});
  row_ = 1;
  column_ = 1;
  scroll_pending_ = false;
  Changed();
}

void Screen::SetColours(int foreground, int background) {
  if (foreground >= 0 && foreground < 16) foreground_ = foreground;
  if (background >= 0 && background < 16) background_ = background;
}

void Screen::WaitKey() {
  FlushLine();
  ++key_waits_;
  if (listener_) listener_->OnWaitKey();
  if (input_ == nullptr) return;
  for (;;) {
    InputEvent event = input_->NextEvent();
    if (event.kind == InputKind::Key) return;
    if (event.kind == InputKind::LeftClick && mouse_input_) return;
  }
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row - 1]) text += static_cast<char>(cell.ch);
  return text;
}

std::string Screen::Text() const {
  std::string text;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string row = RowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    if (r > 1) text += '\n';
    text += row;
  }
  return text;
}

}  // namespace zarnel
