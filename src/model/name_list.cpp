/*
 * Searches and fills 1-based name tables whose count the caller keeps. The count is clamped to the
 * table's capacity, so an oversized count never reads past the end.
 */
#include "model/name_list.h"

#include <algorithm>

namespace zarnel {

namespace {

// Entries 1..count that exist in the list.
int UsedEntries(std::size_t size, int count) {
  // For example, a list of size 5 with count 7 clamps to 4, and size 0 gives 0.
  int capacity = size == 0 ? 0 : static_cast<int>(size - 1);
  return std::clamp(count, 0, capacity);
}

}  // namespace

bool addvect(std::span<std::string> list, std::string_view name, int& count) {
  int used = UsedEntries(list.size(), count);
  for (int i = 1; i <= used; ++i) {
    if (list[i] == name) return true;
  }
  // With size 5 and 4 used, 5 >= 5 refuses the name. A name already present returned true above
  // without changing count.
  if (used + 1 >= static_cast<int>(list.size())) return false;
  count = used + 1;
  list[count] = std::string(name);
  return true;
}

int invect(std::span<const std::string> list, std::string_view name, int count) {
  int used = UsedEntries(list.size(), count);
  for (int i = 1; i <= used; ++i) {
    if (list[i] == name) return i;
  }
  return 0;
}

}  // namespace zarnel
