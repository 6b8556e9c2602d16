// Result columns by the names people give them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnel {

// The indices (from `first` on) of the columns that `wanted` means: the
// column of that name, else every column whose part after the nuclide's
// "NUCLIDE:" is that name (a group, compartment or quantity of every
// nuclide); letter case ignored. None when nothing matches.
std::vector<std::size_t> ColumnsNamed(const std::vector<std::string>& columns,
                                      std::string_view wanted, std::size_t first = 0);

}  // namespace zarnel
