/*
 * Implements the terminal console kit and graphics kit. The console kit runs each list box as a
 * modal loop: it places the box, hands a view of it to the painter, and repaints while feeding
 * keys, wheel turns and clicks into the ListBox until it is no longer open. Then it removes the
 * view again. The graphics kit passes each drawing call to RecordingGraphics and then has the
 * painter repaint. The repaint is throttled through PaintSoon, or happens at once for window modes
 * other than kGfxAreaOpened.
 */
#include "driver/terminal/terminal_kits.h"

#include <chrono>

#include "driver/headless_kits.h"
#include "text/cp437.h"

namespace zarnel {

namespace {

// Milliseconds on the monotonic clock, handed to the list box with each click as its time.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int TerminalConsoleKit::Console80x(int rows) {
  terminal_.RequestSize(kScreenColumns, rows);
  // The painter waits until the grid fits, or the user quits.
  painter_.Paint();
  // Paint returns only once the grid fits or the process has ended, so this compares the terminal
  // against the requested `rows` rather than the grid's rows.
  return terminal_.Rows() >= rows && terminal_.Columns() >= kScreenColumns ? 0 : 1;
}

std::string TerminalConsoleKit::ConsoleTitle(std::string_view title) {
  terminal_.SetTitle(Cp437ToUtf8(title));
  return std::string(title);
}

std::string TerminalConsoleKit::ConsoleListBox(int style, int x, int y, std::string_view title,
                                               std::string_view caption,
                                               std::span<const std::string> entries,
                                               int preselected, int /*option1*/, int /*option2*/) {
  // Keys typed while the program worked were meant for it, not for the box:
  // a stray Esc would cancel the box before it is seen.
  terminal_.DiscardInput();
  // The compartment list box comes after the run.
  if (style == kCompartmentListBox) painter_.SetQuitStatus(0);
  ListBoxView view;
  std::vector<std::string> shown = ShownEntries(entries);
  // try_emplace keeps an existing entry, so every later box of a style reuses the cursor row from
  // its first showing, even after the cursor has moved.
  const int clear_row = clear_rows_.try_emplace(style, screen_.CursorRow()).first->second;
  view.frame = PlaceListBox(x, y, title, caption, shown, clear_row);
  ListBox box(std::move(shown), preselected, view.frame.visible);
  view.box = &box;
  view.title = title;
  view.caption = caption;
  painter_.ShowListBox(&view);

  // Each pass paints first, so the latest selection and scrolling show before the next wait;
  // timeouts and size changes only lead to that repaint.
  while (box.CurrentState() == ListBox::State::Open) {
    painter_.Paint();
    terminal_.SetMouse(screen_.MouseInput());
    const TerminalEvent event = terminal_.NextEvent(kInputPollMs);
    switch (event.kind) {
      case TerminalEvent::Kind::None:
      case TerminalEvent::Kind::Resize:
        break;
      case TerminalEvent::Kind::Key:
        box.Press(event.key, event.character);
        break;
      case TerminalEvent::Kind::Mouse: {
        if (event.mouse == TerminalEvent::Mouse::WheelUp) box.Wheel(-1);
        if (event.mouse == TerminalEvent::Mouse::WheelDown) box.Wheel(1);
        if (event.mouse != TerminalEvent::Mouse::LeftPress) break;
        const int row = event.y - painter_.OriginRow() + 1;
        const int column = event.x - painter_.OriginColumn() + 1;
        const ListBoxFrame& f = view.frame;
        // Only clicks strictly between the two frame lines count: with f.column 10 and width 30,
        // columns 11 to 38. The row is passed relative to the first entry row and left to the box
        // to judge.
        if (column > f.column && column < f.column + f.width - 1) {
          box.Click(row - f.FirstEntryRow(), NowMs());
        }
        break;
      }
    }
  }
  // The view points at the local box, so it is taken away before returning, and the repaint shows
  // the grid without it.
  painter_.ShowListBox(nullptr);
  painter_.Paint();
  // From the choice of the model on, a run is under way.
  if (style == kModelListBox && !box.Result().empty()) painter_.SetQuitStatus(130);
  return box.Result();
}

int TerminalConsoleKit::ConsoleGfx(int left, int top, int right, int bottom) {
  painter_.OpenArea(left, top, right, bottom);
  return 0;
}

void TerminalGraphics::Changed() {
  // PaintSoon paints only when kPaintIntervalMs have passed since the last paint, so a burst of
  // drawing calls repaints at most once per interval. Later changes show with the next paint.
  if (painter_ != nullptr) painter_->PaintSoon();
}

void TerminalGraphics::GfxWindow(int mode) {
  RecordingGraphics::GfxWindow(mode);
  // Every mode but kGfxAreaOpened paints at once, without the throttle of Changed.
  if (painter_ != nullptr && mode != kGfxAreaOpened) painter_->Paint();
}

void TerminalGraphics::GfxCLS() {
  RecordingGraphics::GfxCLS();
  Changed();
}

void TerminalGraphics::DrawRect(int width, int height) {
  RecordingGraphics::DrawRect(width, height);
  Changed();
}

void TerminalGraphics::DrawTo(int x, int y) {
  RecordingGraphics::DrawTo(x, y);
  Changed();
}

void TerminalGraphics::DrawLine(int x1, int y1, int x2, int y2) {
  RecordingGraphics::DrawLine(x1, y1, x2, y2);
  Changed();
}

void TerminalGraphics::DrawTextRow(std::string_view text, int flag) {
  RecordingGraphics::DrawTextRow(text, flag);
  Changed();
}

void TerminalGraphics::DrawEllipse(int width, int height) {
  RecordingGraphics::DrawEllipse(width, height);
  Changed();
}

}  // namespace zarnel
