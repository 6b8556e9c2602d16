// The results of a model of the second form: a table with a row at t = 0
// and one at each output time, its columns named.
//   time_d                   days
//   per nuclide, in file order:
//   NUCLIDE:COMPARTMENT      activity (Bq); a sink: activity excreted so far
//   NUCLIDE:GROUP            weighted sum of the group's compartments of the nuclide
//   NUCLIDE:U:COMPARTMENT    nuclear transformations since 0 (body compartments)
//   NUCLIDE:U:GROUP          weighted sum of the group's body compartments
//   NUCLIDE:urine_per_d      flow into the urine sinks (Bq/d)
//   NUCLIDE:feces_per_d      flow into the faeces sinks (Bq/d)
//   NUCLIDE:urine_24h        activity of the nuclide in the urine collected in
//                            (max(t - 1, 0), t], at t (Bq): decayed in the
//                            bottle, daughters grown in (excreta_samples.h)
//   NUCLIDE:feces_24h        the same for faeces
//   NUCLIDE:body             activity of all compartments but the sinks (Bq)
// A group column stands only for a nuclide that has at least one of the
// group's compartments (U: one of its body compartments). A stable nuclide
// has no U columns.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnel {

struct ChainTable {
  std::vector<std::string> columns;
  std::vector<double> values;  // rows x columns.size(), row-major

  // Returned by Column for a name that no column has.
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

  std::size_t Rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
  double At(std::size_t row, std::size_t column) const {
    return values[row * columns.size() + column];
  }
  // The row `row`, a value per column.
  std::span<const double> Row(std::size_t row) const {
    return std::span<const double>(values).subspan(row * columns.size(), columns.size());
  }
  // The index of the column named `name` (exact bytes), or kNoColumn.
  std::size_t Column(std::string_view name) const {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] == name) return c;
    }
    return kNoColumn;
  }
};

}  // namespace zarnel
