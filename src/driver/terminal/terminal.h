// The process's terminal under curses: cells and colours, the cursor, key and
// mouse input, the title, the size and its changes, and putting everything
// back as it was on every way out (also on Ctrl-C and on fatal signals).
#pragma once

#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "driver/terminal/list_box.h"
#include "text/result.h"

// curses' terminal.
struct screen;
typedef struct screen SCREEN;

namespace zarnel {

// How long a wait for input blocks before it looks at the terminal's size
// again (ms).
inline constexpr int kInputPollMs = 100;

// One event read from the terminal.
struct TerminalEvent {
  enum class Kind { None, Key, Mouse, Resize };
  enum class Mouse { LeftPress, WheelUp, WheelDown, Other };

  Kind kind = Kind::None;  // None: nothing arrived in time
  // Key: what a list box makes of it; `character` for ListKey::Character
  // (a Unicode character).
  ListKey key = ListKey::Other;
  char32_t character = 0;
  // Mouse: the action and its cell (0-based terminal row and column).
  Mouse mouse = Mouse::Other;
  int y = 0;
  int x = 0;
};

// Console colour numbers (0-15: bit 0 blue, bit 1 green, bit 2 red, bit 3
// bright) as terminal colour numbers (bit 0 red, bit 1 green, bit 2 blue,
// bit 3 bright): console blue 1 is terminal blue 4, console red 4 terminal
// red 1.
int TerminalColour(int console_colour);

// The list-box key of a key sequence after its Esc ("[1~", "OH", "[5~"):
// the sequences that terminals commonly send for Home, End, PgUp and PgDn,
// whatever their terminfo entry says; Other for any other sequence.
ListKey KeyOfSequence(std::string_view sequence);

class Terminal {
 public:
  // Starts curses on the terminal of stdin and stdout and installs the
  // signal handlers; the error says why that is not possible.
  static Result<std::unique_ptr<Terminal>> Open();
  // Starts curses on `input` and `output` as a terminal of type `type`,
  // without signal handlers or any change to the process's own terminal:
  // for tests that feed the input layer bytes through a pipe.
  static Result<std::unique_ptr<Terminal>> OpenOn(FILE* input, FILE* output,
                                                  const std::string& type);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Puts the terminal back as it was before Open; later calls do nothing.
  void Close();
  // Puts the terminal back and ends the process with `status` at once.
  [[noreturn]] void Quit(int status);

  int Rows() const;
  int Columns() const;
  // Takes in a size change that the terminal reported; true when the size
  // is new (the whole picture has to be painted again).
  bool CheckResize();
  // Asks an xterm-compatible terminal to grow to at least `columns` x `rows`
  // and waits briefly for it; true when the terminal now has that size.
  bool RequestSize(int columns, int rows);

  // Sets the terminal's title (UTF-8); the old title comes back on Close
  // where the terminal keeps a title stack.
  void SetTitle(std::string_view title);
  // Mouse reporting on or off.
  void SetMouse(bool on);
  // Waits at most `timeout_ms` for a key, a mouse event or a size change.
  TerminalEvent NextEvent(int timeout_ms);
  // Drops every key and mouse event typed but not yet taken.
  void DiscardInput();

  // Painting: the picture is built with Clear and Put, then shown by Show.
  void Clear();
  // Character `c` at terminal row `y`, column `x` (0-based) in the console
  // colour attribute `attr` (background * 16 + foreground); cells off the
  // terminal are skipped.
  void Put(int y, int x, char32_t c, int attr);
  // Text of code-page-437 bytes from (y, x) on.
  void PutText(int y, int x, std::string_view cp437, int attr);
  // Shows the picture, with the cursor at (y, x) or hidden.
  void Show(bool cursor_visible, int y, int x);

 private:
  Terminal() = default;
  static Result<std::unique_ptr<Terminal>> Start(FILE* input, FILE* output, const char* type);
  short PairFor(int attr, bool& bold);
  TerminalEvent EscapeSequence();

  SCREEN* screen_ = nullptr;
  bool open_ = false;
  bool colours_ = false;
  bool sixteen_colours_ = false;
  bool mouse_ = false;
  bool title_pushed_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::array<short, 256> pairs_{};  // curses colour pair of each attribute, 0 = not made
  short next_pair_ = 1;
  std::deque<TerminalEvent> queued_;  // mouse events read but not yet handed out
};

}  // namespace zarnel
