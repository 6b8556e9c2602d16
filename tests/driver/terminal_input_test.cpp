// The terminal's input layer: bytes as a terminal sends them, fed through a
// pipe to curses, come out as the keys a list box acts on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "driver/terminal/terminal.h"
#include "driver/terminal/terminal_painter.h"

namespace zarnel {
namespace {

// A terminal of type `type` whose keyboard is a pipe.
class FedTerminal {
 public:
  explicit FedTerminal(const char* type) {
    int fds[2];
    if (pipe(fds) != 0) return;
    input_ = fdopen(fds[0], "r");
    feed_ = fds[1];
    output_ = std::fopen("/dev/null", "w");
    Result<std::unique_ptr<Terminal>> opened = Terminal::OpenOn(input_, output_, type);
    if (opened) {
      terminal_ = std::move(*opened);
    } else {
      error_ = opened.error().Text();
    }
  }
  ~FedTerminal() {
    terminal_.reset();
    if (input_) std::fclose(input_);
    if (output_) std::fclose(output_);
    if (feed_ >= 0) close(feed_);
  }

  bool Open() const { return terminal_ != nullptr; }
  const std::string& Error() const { return error_; }
  void Feed(std::string_view bytes) {
    ASSERT_EQ(write(feed_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  TerminalEvent Next() { return terminal_->NextEvent(500); }
  Terminal& Get() { return *terminal_; }

 private:
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  int feed_ = -1;
  std::string error_;
  std::unique_ptr<Terminal> terminal_;
};

const char* Name(ListKey key) {
  switch (key) {
    case ListKey::Up:
      return "Up";
    case ListKey::Down:
      return "Down";
    case ListKey::PageUp:
      return "PageUp";
    case ListKey::PageDown:
      return "PageDown";
    case ListKey::Home:
      return "Home";
    case ListKey::End:
      return "End";
    case ListKey::Enter:
      return "Enter";
    case ListKey::Escape:
      return "Escape";
    case ListKey::Character:
      return "Character";
    case ListKey::Other:
      return "Other";
  }
  return "?";
}

// Every common sequence of Home, End, PgUp, PgDn, Up and Down, on terminal types whose
// entries name none of them (vt100), other ones for the same keys (vt220:
// Find and Select) or some of them (xterm, linux, screen, rxvt).
TEST(TerminalInput, HomeEndPageUpAndPageDownWhateverTheTerminalType) {
  const struct {
    const char* bytes;
    ListKey key;
  } keys[] = {
      {"\033[1~", ListKey::Home},     {"\033[7~", ListKey::Home}, {"\033[H", ListKey::Home},
      {"\033OH", ListKey::Home},      {"\033[4~", ListKey::End},  {"\033[8~", ListKey::End},
      {"\033[F", ListKey::End},       {"\033OF", ListKey::End},   {"\033[5~", ListKey::PageUp},
      {"\033[6~", ListKey::PageDown}, {"\033[A", ListKey::Up},    {"\033[B", ListKey::Down},
  };
  for (const char* type : {"vt100", "vt220", "xterm", "linux", "screen", "rxvt"}) {
    FedTerminal terminal(type);
    ASSERT_TRUE(terminal.Open()) << type << ": " << terminal.Error();
    for (const auto& k : keys) {
      terminal.Feed(k.bytes);
      const TerminalEvent event = terminal.Next();
      EXPECT_EQ(event.kind, TerminalEvent::Kind::Key) << type << " " << k.bytes + 1;
      EXPECT_STREQ(Name(event.key), Name(k.key)) << type << " " << k.bytes + 1;
    }
  }
}

TEST(TerminalInput, EscAloneCancelsAndUnknownSequencesAreNoKeyOfTheBox) {
  FedTerminal terminal("vt100");
  ASSERT_TRUE(terminal.Open()) << terminal.Error();
  const struct {
    const char* bytes;
    ListKey key;
    char32_t character;
  } cases[] = {
      {"\033", ListKey::Escape, 0},      // Esc alone
      {"\033[2~", ListKey::Other, 0},    // Insert: not an Esc that cancels
      {"\033[15~", ListKey::Other, 0},   // F5
      {"\033[1;5H", ListKey::Other, 0},  // Ctrl-Home
      {"\033x", ListKey::Other, 0},      // Alt-x
      {"s", ListKey::Character, U's'},  {"\r", ListKey::Enter, 0},
  };
  for (const auto& c : cases) {
    terminal.Feed(c.bytes);
    const TerminalEvent event = terminal.Next();
    EXPECT_EQ(event.kind, TerminalEvent::Kind::Key) << c.bytes + 1;
    EXPECT_STREQ(Name(event.key), Name(c.key)) << c.bytes + 1;
    EXPECT_EQ(event.character, c.character) << c.bytes + 1;
  }
  EXPECT_EQ(terminal.Get().NextEvent(50).kind, TerminalEvent::Kind::None) << "nothing left";
}

TEST(TerminalInput, DiscardInputDropsWhatWasTypedBefore) {
  FedTerminal terminal("xterm");
  ASSERT_TRUE(terminal.Open()) << terminal.Error();
  terminal.Feed("\033");  // a stray Esc, as typed during a run
  terminal.Feed("ab\033[6~");
  terminal.Get().DiscardInput();
  terminal.Feed("c");
  const TerminalEvent event = terminal.Next();
  EXPECT_STREQ(Name(event.key), "Character");
  EXPECT_EQ(event.character, U'c');
}

TEST(SizeMessage, NamesBothSizesInCentrableLines) {
  EXPECT_EQ(
      SizeMessageLines(80, 24),
      (std::vector<std::string>{"ZARNEL needs a terminal of at least 80 x 26; this one is 80 x 24.",
                                "Enlarge it, or press q to quit."}));
  for (int columns : {79, 40, 12, 5}) {
    std::string joined;
    for (const std::string& line : SizeMessageLines(columns, 20)) {
      EXPECT_LE(static_cast<int>(line.size()), columns) << line;
      joined += (joined.empty() ? "" : " ") + line;
    }
    if (columns >= 12) {
      EXPECT_EQ(joined, "ZARNEL needs a terminal of at least 80 x 26; this one is " +
                            std::to_string(columns) + " x 20. Enlarge it, or press q to quit.");
    }
  }
}

}  // namespace
}  // namespace zarnel
