// A console kit without a person: list boxes are answered by a function,
// everything else is recorded so that tests can see what the program asked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/kits.h"

namespace zarnel {

// One list box as the program showed it.
struct ListBoxRequest {
  int style = 0;
  std::string title;
  std::string caption;
  std::vector<std::string> entries;  // entry 1 up to the first empty entry
  int preselected = 0;
};

class HeadlessConsoleKit : public ConsoleKit {
 public:
  // The answer to a list box: an entry's text, or "" to cancel.
  using Answer = std::function<std::string(const ListBoxRequest&)>;
  explicit HeadlessConsoleKit(Answer answer) : answer_(std::move(answer)) {}

  int InitConsoleTools(std::intptr_t, int, int, int, std::int32_t&, int) override;
  int ConsoleWindow(int mode) override;
  int ConsoleMove(int x, int y) override;
  int Console80x(int rows) override;
  int ConsoleToolBar(int option1, int option2) override;
  std::string ConsoleTitle(std::string_view title) override;
  int ConsoleIcon(int icon) override;
  int DeleteWindowMenuItem(int item) override;
  std::string ConsoleListBox(int style, int x, int y, std::string_view title,
                             std::string_view caption, std::span<const std::string> entries,
                             int preselected, int option1, int option2) override;
  int ConsoleGfx(int left, int top, int right, int bottom) override;

  // What the program did, in order, e.g. "ConsoleMove 32767 32767".
  std::vector<std::string> calls;
  std::vector<ListBoxRequest> list_boxes;
  std::string window_title;  // the last ConsoleTitle
  // Results the kit gives for the two calls whose results the program checks.
  int console_move_result = 0;
  int console_rows_result = 0;

 private:
  Answer answer_;
};

// The entries a list box shows: from entry 1 up to the first empty one.
std::vector<std::string> ShownEntries(std::span<const std::string> entries);

}  // namespace zarnel
