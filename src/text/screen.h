// The console screen: an 80 x 26 grid of character cells with a cursor,
// colours, wrapping, scrolling and print zones, and the key wait.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnel {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 26;

// One cell: a code-page-437 byte and its colour attribute
// (background * 16 + foreground, console colour numbers 0-15).
struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A console input event, as the key wait sees it.
enum class InputKind {
  Key,         // a key press of any key but a lone modifier
  Modifier,    // Shift, Ctrl, Alt, Caps/Num/Scroll Lock on their own
  LeftClick,   // left mouse button pressed
  OtherMouse,  // other buttons, moves, releases
  Other,       // window events and the like
};

struct InputEvent {
  InputKind kind = InputKind::Other;
  int code = 0;  // key code for Key events
  int row = 0;   // cell of a mouse event (1-based), 0 when not known
  int column = 0;
};

// Where the key wait takes its events from (a terminal, or a test script).
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Blocks until the next event arrives.
  virtual InputEvent NextEvent() = 0;
};

// Told about what happens on the screen: a terminal repaints on changes, a
// headless run prints each finished line.
class ScreenListener {
 public:
  virtual ~ScreenListener() = default;
  // The screen contents changed.
  virtual void OnChange() {}
  // A line of text is complete: the text written since the previous line end
  // or cursor move. When the writing began right next to text already in its
  // row (at most one blank between), that text comes first, so a line
  // overwritten in place comes out whole.
  virtual void OnLine(std::string_view /*line*/) {}
  // The program waits for a key.
  virtual void OnWaitKey() {}
};

class Screen {
 public:
  Screen();

  void ScreenText(std::string_view text);
  void ScreenNumber(double x);  // NumberText(x) and one blank
  void ScreenLineEnd();
  void ScreenNextZone();  // blanks up to the next 14-column print zone
  // ScreenText then ScreenLineEnd.
  void PrintLine(std::string_view text);

  // A row or column that is 0 or off the screen keeps that coordinate.
  void MoveCursor(int row, int column);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool ScrollPending() const { return scroll_pending_; }

  void ClearScreen();
  // A value of 16 or more leaves that colour as it is.
  void SetColours(int foreground, int background);
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }

  // Waits for a key press (or a left click once mouse input is on). Returns
  // at once when no input source is set.
  void WaitKey();
  int KeyWaits() const { return key_waits_; }
  void SetMouseInput(bool on) { mouse_input_ = on; }
  bool MouseInput() const { return mouse_input_; }
  void SetCursorVisible(bool on) { cursor_visible_ = on; }
  bool CursorVisible() const { return cursor_visible_; }

  void SetInput(InputSource* input) { input_ = input; }
  void SetListener(ScreenListener* listener) { listener_ = listener; }

  const Cell& At(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The 80 bytes of a row.
  std::string RowText(int row) const;
  // Every row with its trailing blanks removed, joined by "\n" (for tests).
  std::string Text() const;

 private:
  void PutByte(unsigned char byte);
  void Scroll();
  void FlushLine();
  void Changed();

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  bool scroll_pending_ = false;
  bool mouse_input_ = false;
  bool cursor_visible_ = true;
  int key_waits_ = 0;
  std::string line_;  // text of the line being written, for OnLine
  bool line_open_ = false;
  InputSource* input_ = nullptr;
  ScreenListener* listener_ = nullptr;
};

}  // namespace zarnel
