#include "fit/unit_response.h"

#include <algorithm>

#include "solver/chain_solution.h"

namespace zarnel {

int ResponseTable::Column(std::string_view name) const {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == name) return static_cast<int>(c);
  }
  return -1;
}

Result<ResponseTable> UnitResponses(const ChainModel& model, std::size_t intake,
                                    std::span<const double> after_d) {
  ChainModel alone = model;
  ChainIntake unit = model.intakes.at(intake);
  unit.fit_amount = false;
  unit.fit_time = false;
  if (unit.kind == IntakeKind::Acute) {
    unit.amount_bq = 1;
    unit.at_d = 0;
  } else {
    unit.rate_bq_per_d = 1;
    unit.to_d -= unit.from_d;
    unit.from_d = 0;
  }
  alone.intakes = {unit};
  alone.times_d.clear();
  for (double t : after_d) {
    if (t > 0) alone.times_d.push_back(t);
  }
  std::sort(alone.times_d.begin(), alone.times_d.end());
  alone.times_d.erase(std::unique(alone.times_d.begin(), alone.times_d.end()), alone.times_d.end());
  Result<ChainTable> result = SolveChainModel(alone);
  if (!result) return result.error();
  const ChainTable& solved = *result;

  ResponseTable table;
  table.columns = solved.columns;
  const std::size_t width = solved.columns.size();
  table.values.assign(after_d.size() * width, 0.0);
  for (std::size_t k = 0; k < after_d.size(); ++k) {
    const double t = after_d[k];
    double* row = table.values.data() + k * width;
    if (t >= 0) {
      // Row 0 of the solution is t = 0, then the output times in order.
      const auto at = std::lower_bound(alone.times_d.begin(), alone.times_d.end(), t);
      const std::size_t source =
          t == 0 ? 0 : static_cast<std::size_t>(at - alone.times_d.begin()) + 1;
      for (std::size_t c = 0; c < width; ++c) row[c] = solved.At(source, c);
    }
    row[0] = t;
  }
  return table;
}

Result<std::vector<std::string>> ResultColumns(const ChainModel& model) {
  if (model.intakes.empty()) return InputProblem("", 0, "the model has no intake");
  Result<ResponseTable> table = UnitResponses(model, 0, {});
  if (!table) return tl::unexpected(table.error());
  return table->columns;
}

}  // namespace zarnel
