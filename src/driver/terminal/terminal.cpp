#include "driver/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>
#include <vector>

#include "text/atomic_file.h"
#include "text/cp437.h"

namespace zarnel {

namespace {

// What a signal handler needs to put the terminal back. A handler may only
// use plain data and async-signal-safe calls (write, tcsetattr, _exit), so
// the bytes that undo curses' terminal modes are worked out in advance.
struct RestoreState {
  termios saved{};
  bool have_saved = false;
  char bytes[512] = {};
  std::size_t length = 0;
};
RestoreState g_restore;
volatile std::sig_atomic_t g_active = 0;   // the terminal is in curses' modes
volatile std::sig_atomic_t g_resized = 0;  // SIGWINCH arrived

// Every signal whose default action ends the program; the terminal is put
// back before it does. The real-time signals (which end it too) are added
// where they are installed, as their numbers are known only at run time.
constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,  SIGSEGV, SIGABRT,
                                 SIGBUS,  SIGFPE,  SIGILL,    SIGSYS,   SIGTRAP, SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,  SIGXCPU, SIGXFSZ,
                                 SIGPIPE, SIGIO,   SIGPWR,    SIGSTKFLT};

// The signals that have the terminal-restoring handler, and the actions
// they had before, given back when the terminal is released.
bool g_taken[NSIG] = {};
struct sigaction g_before[NSIG] = {};

// Escape delay: how long a lone Esc waits for the rest of a key sequence
// (ms). Short, so that Esc cancels a list box at once.
constexpr int kEscapeDelayMs = 25;

void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: the restore bytes and the saved terminal modes.
void RestoreNow() {
  if (!g_active) return;
  g_active = 0;
  WriteAll(g_restore.bytes, g_restore.length);
  if (g_restore.have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved);
}

extern "C" void OnFatalSignal(int sig) {
  RestoreNow();
  RemovePendingTemporaryFiles();
  if (sig == SIGINT) _exit(130);
  // Die of the signal itself, as without the handler.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

extern "C" void OnResizeSignal(int) { g_resized = 1; }

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(sig, &action, nullptr);
}

// Puts the terminal-restoring handler on every signal that would end the
// program, except those that are ignored (as SIGPIPE by the commands, or
// SIGHUP under nohup): they stay ignored.
void TakeFatalSignals() {
  auto take = [](int sig) {
    if (sig <= 0 || sig >= NSIG) return;
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    g_taken[sig] = true;
    g_before[sig] = previous;
    InstallHandler(sig, OnFatalSignal);
  };
  for (int sig : kFatalSignals) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
}

// Gives every signal taken by TakeFatalSignals the action it had before
// (the default, or the handler that removes temporary files).
void ReleaseFatalSignals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!g_taken[sig]) continue;
    sigaction(sig, &g_before[sig], nullptr);
    g_taken[sig] = false;
  }
}

std::string TermName() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

// Terminals that take xterm's window operations (resize, title stack).
bool XtermLike() {
  const std::string term = TermName();
  return term.starts_with("xterm") || term.starts_with("rxvt") || term.starts_with("vte") ||
         term.starts_with("gnome") || term.starts_with("konsole") ||
         term.starts_with("alacritty") || term.starts_with("kitty") || term.starts_with("foot");
}

// Terminals that take a title (OSC 0); the Linux console does not.
bool TakesTitle() {
  const std::string term = TermName();
  return XtermLike() || term.starts_with("tmux") || term.starts_with("screen");
}

// A terminfo string without its "$<...>" padding, or "" when the terminal
// has none.
std::string Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

void PrepareRestore() {
  // CAN first: it ends an escape sequence that the signal may have cut off.
  std::string bytes = "\030" + Capability("sgr0");
  if (!Capability("kmous").empty()) bytes += "\033[?1000l\033[?1002l\033[?1003l\033[?1006l";
  bytes += Capability("cnorm");
  bytes += Capability("rmkx");
  bytes += Capability("rmcup");
  if (XtermLike()) bytes += "\033[23;0t";  // the title from before
  const std::size_t length = std::min(bytes.size(), sizeof g_restore.bytes);
  std::memcpy(g_restore.bytes, bytes.data(), length);
  g_restore.length = length;
}

bool ReadSize(int& rows, int& columns) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return false;
  }
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

// The key sequences (after their Esc) that terminals commonly send for
// Home, End, PgUp and PgDn: VT220 and the Linux console ("[1~", "[4~"),
// xterm in its two cursor-key modes ("[H", "OH"), rxvt ("[7~", "[8~"); and
// Up and Down in both cursor-key modes.
struct CommonKey {
  std::string_view sequence;
  ListKey key;
  int curses_key;
};
const CommonKey kCommonKeys[] = {
    {"[1~", ListKey::Home, KEY_HOME},    {"[7~", ListKey::Home, KEY_HOME},
    {"[H", ListKey::Home, KEY_HOME},     {"OH", ListKey::Home, KEY_HOME},
    {"[4~", ListKey::End, KEY_END},      {"[8~", ListKey::End, KEY_END},
    {"[F", ListKey::End, KEY_END},       {"OF", ListKey::End, KEY_END},
    {"[5~", ListKey::PageUp, KEY_PPAGE}, {"[6~", ListKey::PageDown, KEY_NPAGE},
    {"[A", ListKey::Up, KEY_UP},         {"OA", ListKey::Up, KEY_UP},
    {"[B", ListKey::Down, KEY_DOWN},     {"OB", ListKey::Down, KEY_DOWN},
};

// Teaches curses the common sequences that the terminal's entry lacks. A
// sequence that the entry gives another key (VT220's Find and Select on
// "[1~" and "[4~") keeps it; NextEvent takes those keys as Home and End.
void DefineCommonKeys() {
  for (const CommonKey& common : kCommonKeys) {
    const std::string sequence = "\033" + std::string(common.sequence);
    if (key_defined(sequence.c_str()) == 0) define_key(sequence.c_str(), common.curses_key);
  }
}

TerminalEvent KeyEvent(ListKey key, char32_t character = 0) {
  TerminalEvent event;
  event.kind = TerminalEvent::Kind::Key;
  event.key = key;
  event.character = character;
  return event;
}

}  // namespace

ListKey KeyOfSequence(std::string_view sequence) {
  for (const CommonKey& common : kCommonKeys) {
    if (common.sequence == sequence) return common.key;
  }
  return ListKey::Other;
}

int TerminalColour(int console_colour) {
  const int c = console_colour & 15;
  return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2) | (c & 8);
}

Result<std::unique_ptr<Terminal>> Terminal::Open() {
  if (TermName().empty()) {
    return InputProblem("", 0,
                        "TERM is not set; the interactive program needs to know the terminal");
  }
  // Only the character type: numbers must keep their "." whatever the
  // user's locale. Braille dots and CP437 characters need UTF-8.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  g_restore.have_saved = tcgetattr(STDIN_FILENO, &g_restore.saved) == 0;
  Result<std::unique_ptr<Terminal>> terminal = Start(stdin, stdout, nullptr);
  if (!terminal) return terminal;
  PrepareRestore();
  g_active = 1;
  TakeFatalSignals();
  InstallHandler(SIGWINCH, OnResizeSignal);
  return terminal;
}

Result<std::unique_ptr<Terminal>> Terminal::OpenOn(FILE* input, FILE* output,
                                                   const std::string& type) {
  return Start(input, output, type.c_str());
}

Result<std::unique_ptr<Terminal>> Terminal::Start(FILE* input, FILE* output, const char* type) {
  const std::string name = type != nullptr ? type : TermName();
  std::unique_ptr<Terminal> terminal(new Terminal());
  SCREEN* screen = newterm(type, output, input);
  if (screen == nullptr) {
    return InputProblem("", 0, "cannot drive a terminal of type '" + name + "'");
  }
  if (Capability("cup").empty()) {
    endwin();
    delscreen(screen);
    return InputProblem("", 0,
                        "a terminal of type '" + name +
                            "' cannot place the cursor; use 'zarnel run MODEL' (zarnel --help)");
  }
  terminal->screen_ = screen;
  terminal->open_ = true;
  cbreak();  // keys one by one; Ctrl-C still interrupts
  noecho();
  keypad(stdscr, TRUE);
  DefineCommonKeys();
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  mouseinterval(0);  // presses and releases as they come; double clicks are ours
  if (has_colors()) {
    start_color();
    terminal->colours_ = true;
    terminal->sixteen_colours_ = COLORS >= 16;
  }
  terminal->rows_ = LINES;
  terminal->columns_ = COLS;
  return terminal;
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() {
  if (!open_) return;
  open_ = false;
  // No handler may restore a second time while curses does it.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  g_active = 0;
  if (mouse_) mousemask(0, nullptr);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  std::fflush(stdout);
  if (title_pushed_) WriteAll("\033[23;0t", 7);
  ReleaseFatalSignals();
  InstallHandler(SIGWINCH, SIG_DFL);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void Terminal::Quit(int status) {
  Close();
  std::fflush(nullptr);
  _exit(status);
}

int Terminal::Rows() const { return rows_; }
int Terminal::Columns() const { return columns_; }

bool Terminal::CheckResize() {
  if (!open_ || !g_resized) return false;
  g_resized = 0;
  int rows = 0, columns = 0;
  if (ReadSize(rows, columns)) {
    resize_term(rows, columns);
    rows_ = rows;
    columns_ = columns;
  }
  // Whatever the terminal did to its contents, paint all of it anew.
  clearok(curscr, TRUE);
  return true;
}

bool Terminal::RequestSize(int columns, int rows) {
  CheckResize();
  if (rows_ >= rows && columns_ >= columns) return true;
  if (!XtermLike()) return false;
  char request[48];
  std::snprintf(request, sizeof request, "\033[8;%d;%dt", std::max(rows_, rows),
                std::max(columns_, columns));
  std::fflush(stdout);
  WriteAll(request, std::strlen(request));
  // A terminal that does as asked reports its new size within a moment.
  for (int wait = 0; wait < 30; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int r = 0, c = 0;
    if (ReadSize(r, c) && r >= rows && c >= columns) break;
  }
  g_resized = 1;
  CheckResize();
  return rows_ >= rows && columns_ >= columns;
}

void Terminal::SetTitle(std::string_view title) {
  if (!open_ || !TakesTitle()) return;
  std::string bytes;
  if (XtermLike() && !title_pushed_) {
    bytes += "\033[22;0t";  // keep the old title for Close
    title_pushed_ = true;
  }
  bytes += "\033]0;";
  for (char c : title) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) bytes += c;
  }
  bytes += "\007";
  std::fflush(stdout);
  WriteAll(bytes.data(), bytes.size());
}

void Terminal::SetMouse(bool on) {
  if (!open_ || on == mouse_) return;
  mouse_ = on;
  mousemask(on ? (BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON4_PRESSED | BUTTON5_PRESSED |
                  BUTTON2_PRESSED | BUTTON3_PRESSED)
               : 0,
            nullptr);
}

TerminalEvent Terminal::NextEvent(int timeout_ms) {
  TerminalEvent none;
  if (!open_) return none;
  if (!queued_.empty()) {
    const TerminalEvent event = queued_.front();
    queued_.pop_front();
    return event;
  }
  if (CheckResize()) {
    none.kind = TerminalEvent::Kind::Resize;
    return none;
  }
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  const int got = wget_wch(stdscr, &ch);
  if (got == ERR) {
    if (CheckResize()) none.kind = TerminalEvent::Kind::Resize;
    return none;
  }
  if (got == KEY_CODE_YES) {
    switch (ch) {
      case KEY_RESIZE:
        g_resized = 1;
        CheckResize();
        none.kind = TerminalEvent::Kind::Resize;
        return none;
      case KEY_MOUSE: {
        // Curses hands out the queued mouse events newest first; when several
        // arrived together (a quick double click) they are all taken, in the
        // order they happened.
        std::vector<TerminalEvent> events;
        for (MEVENT mouse{}; getmouse(&mouse) == OK;) {
          TerminalEvent event;
          event.kind = TerminalEvent::Kind::Mouse;
          event.y = mouse.y;
          event.x = mouse.x;
          if (mouse.bstate & BUTTON1_PRESSED)
            event.mouse = TerminalEvent::Mouse::LeftPress;
          else if (mouse.bstate & BUTTON4_PRESSED)
            event.mouse = TerminalEvent::Mouse::WheelUp;
          else if (mouse.bstate & BUTTON5_PRESSED)
            event.mouse = TerminalEvent::Mouse::WheelDown;
          events.push_back(event);
        }
        if (events.empty()) return none;
        queued_.insert(queued_.end(), events.rbegin(), events.rend());
        const TerminalEvent first = queued_.front();
        queued_.pop_front();
        return first;
      }
      case KEY_UP:
        return KeyEvent(ListKey::Up);
      case KEY_DOWN:
        return KeyEvent(ListKey::Down);
      case KEY_PPAGE:
        return KeyEvent(ListKey::PageUp);
      case KEY_NPAGE:
        return KeyEvent(ListKey::PageDown);
      case KEY_HOME:
      case KEY_FIND:  // VT220's key where Home is on a PC keyboard
        return KeyEvent(ListKey::Home);
      case KEY_END:
      case KEY_SELECT:  // VT220's key where End is
        return KeyEvent(ListKey::End);
      case KEY_ENTER:
        return KeyEvent(ListKey::Enter);
      default:
        return KeyEvent(ListKey::Other);
    }
  }
  if (ch == '\n' || ch == '\r') return KeyEvent(ListKey::Enter);
  if (ch == 27) return EscapeSequence();
  if (ch < 0x20 || ch == 0x7F) return KeyEvent(ListKey::Other);
  return KeyEvent(ListKey::Character, static_cast<char32_t>(ch));
}

// After an Esc that curses did not take as the start of a key: a lone Esc,
// or the start of a key sequence that curses does not know (Alt with a key,
// an unusual function key), which is taken whole as one key.
TerminalEvent Terminal::EscapeSequence() {
  wtimeout(stdscr, 0);
  wint_t next = 0;
  if (wget_wch(stdscr, &next) == ERR) return KeyEvent(ListKey::Escape);
  if (next != '[' && next != 'O') return KeyEvent(ListKey::Other);
  std::string sequence(1, static_cast<char>(next));
  for (int i = 0; i < 16; ++i) {
    if (wget_wch(stdscr, &next) == ERR) break;
    sequence += next < 0x80 ? static_cast<char>(next) : '?';
    if (next >= 0x40 && next <= 0x7E) break;
  }
  return KeyEvent(KeyOfSequence(sequence));
}

void Terminal::DiscardInput() {
  if (!open_) return;
  flushinp();
  queued_.clear();
  // What was already read into curses' own buffer goes too.
  wtimeout(stdscr, 0);
  wint_t ch = 0;
  for (int got = wget_wch(stdscr, &ch); got != ERR; got = wget_wch(stdscr, &ch)) {
    if (got != KEY_CODE_YES) continue;
    if (ch == KEY_RESIZE) g_resized = 1;  // not input: the size change stays
    if (ch == KEY_MOUSE) {
      for (MEVENT mouse{}; getmouse(&mouse) == OK;) {
      }
    }
  }
}

void Terminal::Clear() {
  if (open_) werase(stdscr);
}

short Terminal::PairFor(int attr, bool& bold) {
  bold = false;
  if (!colours_) return 0;
  const int foreground = attr & 15;
  const int background = (attr >> 4) & 15;
  if (pairs_[attr & 255] == 0) {
    if (next_pair_ >= COLOR_PAIRS) return 0;
    short f = static_cast<short>(TerminalColour(foreground));
    short b = static_cast<short>(TerminalColour(background));
    if (!sixteen_colours_) {
      // Eight colours: a bright foreground is shown bold, a bright
      // background as its normal colour.
      f &= 7;
      b &= 7;
    }
    init_pair(next_pair_, f, b);
    pairs_[attr & 255] = next_pair_++;
  }
  bold = !sixteen_colours_ && (foreground & 8) != 0;
  return pairs_[attr & 255];
}

void Terminal::Put(int y, int x, char32_t c, int attr) {
  if (!open_ || y < 0 || x < 0 || y >= rows_ || x >= columns_) return;
  wchar_t text[2] = {static_cast<wchar_t>(c), 0};
  if (c < 0x20 || wcwidth(text[0]) != 1) text[0] = L'?';
  bool bold = false;
  const short pair = PairFor(attr, bold);
  attr_t attributes = bold ? A_BOLD : A_NORMAL;
  // Without colours a light background shows as reverse video.
  if (!colours_ && ((attr >> 4) & 7) == 7) attributes |= A_REVERSE;
  cchar_t cell{};
  setcchar(&cell, text, attributes, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &cell);
}

void Terminal::PutText(int y, int x, std::string_view cp437, int attr) {
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    Put(y, x + static_cast<int>(i), Cp437ToUnicode(static_cast<unsigned char>(cp437[i])), attr);
  }
}

void Terminal::Show(bool cursor_visible, int y, int x) {
  if (!open_) return;
  const bool on = cursor_visible && y >= 0 && x >= 0 && y < rows_ && x < columns_;
  curs_set(on ? 1 : 0);
  if (on) wmove(stdscr, y, x);
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace zarnel
