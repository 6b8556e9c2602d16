/*
 * Solves a model with chosen uncertain values and maps a solved table onto a kept set of columns
 * and times. SelectOutputs runs once on the central solution, and TakeOutputs then copies the same
 * cells from each later table, so those tables must keep its column order and row count.
 */
#include "uncertainty/set_solver.h"

#include <algorithm>

#include "solver/column_names.h"

namespace zarnel {

Result<ChainTable> SolveParameterSet(const ChainModel& model, const std::vector<double>& values) {
  // Works on a copy, so the caller's model is left as it was.
  ChainModel drawn = model;
  ApplyParameterValues(drawn, model.uncertainty.parameters, values);
  return SolveChainModel(drawn);
}

Result<OutputGrid> SelectOutputs(const ChainTable& table, const std::vector<std::string>& wanted) {
  OutputGrid grid;
  // Row 0 is skipped, and column 0 holds the times.
  for (std::size_t r = 1; r < table.Rows(); ++r) grid.times_d.push_back(table.At(r, 0));
  auto keep = [&](std::size_t c) {
    // A column matched by more than one name is kept only once, in the place where it was first
    // found.
    if (std::find(grid.columns.begin(), grid.columns.end(), c) != grid.columns.end()) return;
    grid.columns.push_back(c);
    grid.names.push_back(table.columns[c]);
  };
  if (wanted.empty()) {
    for (std::size_t c = 1; c < table.columns.size(); ++c) keep(c);
    return grid;
  }
  for (const std::string& name : wanted) {
    const std::vector<std::size_t> found = ColumnsNamed(table.columns, name, 1);
    if (found.empty()) {
      return InputProblem("", 0,
                          "no column " + name + " in the results (a column such as " +
                              (table.columns.size() > 1 ? table.columns[1] : std::string()) +
                              ", or a group, compartment or quantity name)");
    }
    for (std::size_t c : found) keep(c);
  }
  return grid;
}

void TakeOutputs(const ChainTable& table, const OutputGrid& grid, std::span<double> out) {
  const std::size_t width = grid.columns.size();
  for (std::size_t t = 0; t < grid.times_d.size(); ++t) {
    for (std::size_t c = 0; c < width; ++c) out[t * width + c] = table.At(t + 1, grid.columns[c]);
  }
}

}  // namespace zarnel
