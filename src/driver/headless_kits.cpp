/*
 * Implements the headless console kit. Each console call appends one line to `calls`, made of its
 * name and its integer arguments. Every call returns a fixed or configurable value, except list
 * boxes, which are also stored as ListBoxRequest and answered by the injected function.
 */
#include "driver/headless_kits.h"

namespace zarnel {

namespace {
// Joins the name and the arguments with single spaces. For example, Call("ConsoleMove", {32767,
// 32767}) gives "ConsoleMove 32767 32767".
std::string Call(std::string_view name, std::initializer_list<long long> args) {
  std::string text(name);
  for (long long a : args) text += " " + std::to_string(a);
  return text;
}
}  // namespace

std::vector<std::string> ShownEntries(std::span<const std::string> entries) {
  std::vector<std::string> shown;
  for (const std::string& entry : entries) {
    // Entries after the first empty one are dropped, and an empty first entry yields an empty
    // list.
    if (entry.empty()) break;
    shown.push_back(entry);
  }
  return shown;
}

int HeadlessConsoleKit::InitConsoleTools(std::intptr_t instance, int option1, int option2,
                                         int option3, std::int32_t& zero, int option4) {
  calls.push_back(Call("InitConsoleTools", {instance, option1, option2, option3, zero, option4}));
  return 0;
}

int HeadlessConsoleKit::ConsoleWindow(int mode) {
  calls.push_back(Call("ConsoleWindow", {mode}));
  return 0;
}

int HeadlessConsoleKit::ConsoleMove(int x, int y) {
  calls.push_back(Call("ConsoleMove", {x, y}));
  // Returns whatever the test set beforehand, so the program's check of this result can be
  // steered.
  return console_move_result;
}

int HeadlessConsoleKit::Console80x(int rows) {
  calls.push_back(Call("Console80x", {rows}));
  return console_rows_result;
}

int HeadlessConsoleKit::ConsoleToolBar(int option1, int option2) {
  calls.push_back(Call("ConsoleToolBar", {option1, option2}));
  return 0;
}

std::string HeadlessConsoleKit::ConsoleTitle(std::string_view text) {
  calls.push_back("ConsoleTitle " + std::string(text));
  window_title = text;
  return window_title;
}

int HeadlessConsoleKit::ConsoleIcon(int icon) {
  calls.push_back(Call("ConsoleIcon", {icon}));
  return 0;
}

int HeadlessConsoleKit::DeleteWindowMenuItem(int item) {
  calls.push_back(Call("DeleteWindowMenuItem", {item}));
  return 0;
}

std::string HeadlessConsoleKit::ConsoleListBox(int style, int x, int y, std::string_view title,
                                               std::string_view caption,
                                               std::span<const std::string> entries,
                                               int preselected, int option1, int option2) {
  // The title follows the numbers because it is text. The caption and the entries are kept only in
  // list_boxes.
  calls.push_back(Call("ConsoleListBox", {style, x, y, preselected, option1, option2}) + " " +
                  std::string(title));
  ListBoxRequest request{style, std::string(title), std::string(caption), ShownEntries(entries),
                         preselected};
  list_boxes.push_back(request);
  // With no answer function, the result is "", which counts as cancelling.
  return answer_ ? answer_(request) : std::string();
}

int HeadlessConsoleKit::ConsoleGfx(int left, int top, int right, int bottom) {
  calls.push_back(Call("ConsoleGfx", {left, top, right, bottom}));
  return 0;
}

}  // namespace zarnel
