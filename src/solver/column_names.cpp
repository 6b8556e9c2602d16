/*
 * Picks the result columns a user's name means, ignoring case: an exact match wins, otherwise
 * every column whose text after its first colon equals the name.
 */
#include "solver/column_names.h"

#include "text/text_ops.h"

namespace zarnel {

std::vector<std::size_t> ColumnsNamed(const std::vector<std::string>& columns,
                                      std::string_view wanted, std::size_t first) {
  std::vector<std::size_t> exact, by_part;
  const std::string lower = LowerCase(wanted);
  for (std::size_t c = first; c < columns.size(); ++c) {
    const std::string column = LowerCase(columns[c]);
    if (column == lower) exact.push_back(c);
    // Only the first colon splits, so for "X:U:lung" the part is "u:lung": "lung" finds X:lung,
    // not the U column.
    const std::size_t colon = column.find(':');
    if (colon != std::string::npos && column.substr(colon + 1) == lower) by_part.push_back(c);
  }
  return exact.empty() ? by_part : exact;
}

}  // namespace zarnel
