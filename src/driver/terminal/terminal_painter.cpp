/*
 * Paints the grid centred in the terminal, with the open graphics area rendered as braille and any
 * list box drawn over it, and then shows it with the screen's cursor. Paint first takes in size
 * changes; while the grid does not fit, it blocks in WaitForRoom. That shows a size message until
 * the terminal grows, or ends the process with the stored quit status. PaintSoon throttles
 * repaints by the time of the last paint, and the braille rendering is kept until the area or the
 * record's revision changes.
 */
#include "driver/terminal/terminal_painter.h"

#include <algorithm>

#include "text/cp437.h"

namespace zarnel {

namespace {

// Box-drawing characters of the list box frame and its scroll marks.
constexpr char32_t kHorizontal = U'\u2500';
constexpr char32_t kVertical = U'\u2502';
constexpr char32_t kTopLeft = U'\u250C';
constexpr char32_t kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514';
constexpr char32_t kBottomRight = U'\u2518';
constexpr char32_t kRuleLeft = U'\u251C';
constexpr char32_t kRuleRight = U'\u2524';
constexpr char32_t kMoreAbove = U'\u25B2';
constexpr char32_t kMoreBelow = U'\u25BC';

constexpr int kListTitleAttr = 0x71;  // blue on light grey
constexpr std::string_view kListHint = " Enter:OK  Esc:cancel ";

}  // namespace

TerminalPainter::TerminalPainter(Terminal& terminal, const Screen& screen,
                                 const RecordingGraphics& graphics)
    : terminal_(terminal), screen_(screen), graphics_(graphics) {}

void TerminalPainter::OpenArea(int left, int top, int right, int bottom) {
  // An area with right < left or bottom < top counts as closed and is not drawn. Clearing
  // area_rendered_ forces a fresh braille rendering at the new size.
  area_open_ = right >= left && bottom >= top;
  area_left_ = left;
  area_top_ = top;
  area_right_ = right;
  area_bottom_ = bottom;
  area_rendered_ = false;
  PaintSoon();
}

// Integer halving puts an odd spare row below the grid, and a terminal smaller than the grid gets
// origin 0 rather than a negative one.
int TerminalPainter::OriginRow() const { return std::max((terminal_.Rows() - kScreenRows) / 2, 0); }

int TerminalPainter::OriginColumn() const {
  // With 101 columns the origin is (101 - 80) / 2 = 10, which leaves 11 spare columns on the
  // right.
  return std::max((terminal_.Columns() - kScreenColumns) / 2, 0);
}

void TerminalPainter::PaintSoon() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_paint_ >= std::chrono::milliseconds(kPaintIntervalMs)) Paint();
}

// Greedy word wrap to the terminal's width, with each sentence starting on a line of its own; only
// a word wider than the terminal is cut into width-sized pieces.
std::vector<std::string> SizeMessageLines(int columns, int rows) {
  auto size = [](int x, int y) { return std::to_string(x) + " x " + std::to_string(y); };
  // Two sentences, each from a line of its own; a size is never broken.
  const std::vector<std::vector<std::string>> sentences = {
      {"ZARNEL", "needs", "a", "terminal", "of", "at", "least",
       size(kScreenColumns, kScreenRows) + ";", "this", "one", "is", size(columns, rows) + "."},
      {"Enlarge", "it,", "or", "press", "q", "to", "quit."}};
  // At least 1: with a width of 0 the cutting loop would erase nothing and never end.
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  for (const auto& words : sentences) {
    std::string line;
    for (std::string word : words) {
      // With width 10 and the line "needs a" (7), adding "terminal" would need 7 + 1 + 8 = 16 >
      // 10, so "needs a" is pushed first.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      while (word.size() > width) {  // only on a terminal narrower than a word
        lines.push_back(word.substr(0, width));
        word.erase(0, width);
      }
      line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool TerminalPainter::GridFits() const {
  return terminal_.Rows() >= kScreenRows && terminal_.Columns() >= kScreenColumns;
}

// Returns only once the grid fits. Esc, q or Q ends the process through Quit with quit_status_,
// which the console kit sets to 0 or 130 depending on the run's phase.
void TerminalPainter::WaitForRoom() {
  PaintSizeMessage();
  while (!GridFits()) {
    const TerminalEvent event = terminal_.NextEvent(kInputPollMs);
    // Other keys and mouse events are dropped; only a size change redraws the message for the new
    // size.
    if (event.kind == TerminalEvent::Kind::Resize) PaintSizeMessage();
    const bool quit =
        event.kind == TerminalEvent::Kind::Key &&
        (event.key == ListKey::Escape ||
         (event.key == ListKey::Character && (event.character == U'q' || event.character == U'Q')));
    if (quit) terminal_.Quit(quit_status_);
  }
}

void TerminalPainter::PaintSizeMessage() {
  terminal_.Clear();
  const int rows = terminal_.Rows();
  const int columns = terminal_.Columns();
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) terminal_.Put(y, x, U' ', kSizeMessageAttr);
  }
  const std::vector<std::string> lines = SizeMessageLines(columns, rows);
  const int top = std::max((rows - static_cast<int>(lines.size())) / 2, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = std::max((columns - static_cast<int>(lines[i].size())) / 2, 0);
    terminal_.PutText(top + static_cast<int>(i), left, lines[i], kSizeMessageAttr);
  }
  terminal_.Show(false, 0, 0);
}

void TerminalPainter::Paint() {
  // Any pending size change is taken in before the fit check; every cell is rebuilt anyway, so the
  // result is not needed.
  terminal_.CheckResize();
  if (!GridFits()) WaitForRoom();
  terminal_.Clear();
  const int y0 = OriginRow();
  const int x0 = OriginColumn();
  // Grid rows and columns are 1-based and terminal cells 0-based, hence the -1.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen_.At(row, column);
      terminal_.Put(y0 + row - 1, x0 + column - 1, Cp437ToUnicode(cell.ch), cell.attr);
    }
  }
  // Order sets what lies on top: the area over the grid, the list box over both. While a box
  // shows, the cursor stays hidden.
  if (area_open_) PaintArea();
  if (list_box_ != nullptr) PaintListBox(*list_box_);
  const bool cursor = screen_.CursorVisible() && list_box_ == nullptr;
  terminal_.Show(cursor, y0 + screen_.CursorRow() - 1, x0 + screen_.CursorColumn() - 1);
  // PaintSoon measures its interval from this time.
  last_paint_ = std::chrono::steady_clock::now();
}

void TerminalPainter::PaintArea() {
  const int columns = area_right_ - area_left_ + 1;
  const int rows = area_bottom_ - area_top_ + 1;
  // Renders again only when the area is new or the record's revision moved; otherwise the kept
  // cells are drawn again.
  if (!area_rendered_ || graphics_.Revision() != area_revision_) {
    area_ = RenderBraille(graphics_.Picture(), columns, rows);
    area_revision_ = graphics_.Revision();
    area_rendered_ = true;
  }
  const int y0 = OriginRow() + area_top_ - 1;
  const int x0 = OriginColumn() + area_left_ - 1;
  for (int row = 1; row <= area_.rows; ++row) {
    for (int column = 1; column <= area_.columns; ++column) {
      const AreaCell& cell = area_.At(row, column);
      const char32_t c = cell.braille != 0 ? cell.braille : Cp437ToUnicode(cell.ch);
      terminal_.Put(y0 + row - 1, x0 + column - 1, c, kAreaAttr);
    }
  }
}

void TerminalPainter::PaintListBox(const ListBoxView& view) {
  const ListBox& box = *view.box;
  const ListBoxFrame& f = view.frame;
  const int y0 = OriginRow() + f.row - 1;
  const int x0 = OriginColumn() + f.column - 1;
  // inner is the width between the frame lines. Text starts one blank in at x0 + 2 and gets inner
  // - 2 columns, so width 30 shows at most 26 bytes.
  const int inner = f.width - 2;
  const int right = x0 + f.width - 1;

  // A line of the box: its two ends and `fill` between them.
  auto line = [&](int y, char32_t left, char32_t fill, char32_t end) {
    terminal_.Put(y, x0, left, kListBoxAttr);
    for (int x = x0 + 1; x < right; ++x) terminal_.Put(y, x, fill, kListBoxAttr);
    terminal_.Put(y, right, end, kListBoxAttr);
  };
  // Text in the inner width from one blank in, cut to fit.
  auto text = [&](int y, std::string_view bytes, int attr) {
    const std::size_t room = static_cast<std::size_t>(std::max(inner - 2, 0));
    terminal_.PutText(y, x0 + 2, bytes.substr(0, std::min(bytes.size(), room)), attr);
  };

  // Top frame line with the title.
  line(y0, kTopLeft, kHorizontal, kTopRight);
  if (inner >= 4) {
    // At most inner - 4 title bytes plus a blank on each side: width 30 allows 24 bytes, ending at
    // x0 + 27, inside the frame.
    const std::string title = " " + view.title.substr(0, static_cast<std::size_t>(inner - 4)) + " ";
    terminal_.PutText(y0, x0 + 2, title, kListTitleAttr);
  }
  // Caption and rule.
  line(y0 + 1, kVertical, U' ', kVertical);
  text(y0 + 1, view.caption, kListBoxAttr);
  line(y0 + 2, kRuleLeft, kHorizontal, kRuleRight);
  // The entries in view.
  for (int i = 0; i < f.visible; ++i) {
    const int y = y0 + 3 + i;
    const int index = box.Top() + i;
    const bool selected = index < box.Count() && index == box.Selected();
    line(y, kVertical, U' ', kVertical);
    if (selected) {
      for (int x = x0 + 1; x < right; ++x) terminal_.Put(y, x, U' ', kListSelectedAttr);
    }
    if (index < box.Count()) {
      text(y, box.Entries()[static_cast<std::size_t>(index)],
           selected ? kListSelectedAttr : kListBoxAttr);
    }
  }
  // The scroll marks replace the right frame line on the first and last entry rows.
  if (box.MoreAbove()) terminal_.Put(y0 + 3, right, kMoreAbove, kListBoxAttr);
  if (box.MoreBelow()) terminal_.Put(y0 + 2 + f.visible, right, kMoreBelow, kListBoxAttr);
  // Bottom frame line with the keys.
  const int bottom = y0 + f.height - 1;
  line(bottom, kBottomLeft, kHorizontal, kBottomRight);
  // The hint is 22 bytes, so it shows only when inner is at least 24; it is centred between the
  // frame lines.
  if (static_cast<int>(kListHint.size()) <= inner - 2) {
    terminal_.PutText(bottom, x0 + 1 + (inner - static_cast<int>(kListHint.size())) / 2, kListHint,
                      kListBoxAttr);
  }
}

}  // namespace zarnel
