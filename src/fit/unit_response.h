// The model's results per unit of one intake: the one place where the
// fitting asks the solver for numbers. The prediction is linear in the
// intakes, so each intake is solved once, alone, at unit amount, and the
// likelihood only combines these responses.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "text/result.h"

namespace zarnel {

// Result columns (as `zarnel solve` names them) at several times.
struct ResponseTable {
  std::vector<std::string> columns;  // "time_d" first, as in the solved table
  std::vector<double> values;        // times x columns, row-major

  std::size_t Rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
  double At(std::size_t row, std::size_t column) const {
    return values[row * columns.size() + column];
  }
  // Index of the column called `name` (exact bytes), or -1.
  int Column(std::string_view name) const;
};

// The results of intake `intake` of `model` taken alone at unit amount (1 Bq,
// or 1 Bq/d for a constant intake over its own duration), at each of
// `after_d`: days after the intake (after a constant intake's start); any
// order, repeats allowed. The model has no time of its own (its rates do not
// change), so the intake is solved as if taken at 0; before it (after_d < 0)
// every result is 0. Row k of the table belongs to after_d[k]; its time_d
// column holds after_d[k]. The other intakes and the model's output times
// play no part; an unknown amount or time of the intake does not matter.
Result<ResponseTable> UnitResponses(const ChainModel& model, std::size_t intake,
                                    std::span<const double> after_d);

// The names of the columns that `zarnel solve` writes for `model`.
Result<std::vector<std::string>> ResultColumns(const ChainModel& model);

}  // namespace zarnel
