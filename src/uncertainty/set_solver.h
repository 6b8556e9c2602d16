// One parameter set solved: the model with its uncertain parameters set to
// drawn values, solved exactly, and the results that a run keeps.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "solver/chain_solution.h"
#include "text/result.h"

namespace zarnel {

// Solves `model` (holding the central values) with its uncertain parameters
// (model.uncertainty) set to `values`, one per parameter. Every parameter
// set of a run is solved through this function.
Result<ChainTable> SolveParameterSet(const ChainModel& model, const std::vector<double>& values);

// The results a run keeps of each solution: chosen columns at every output
// time (the row at 0 is left out).
struct OutputGrid {
  std::vector<std::size_t> columns;  // indices into ChainTable::columns
  std::vector<std::string> names;    // their names
  std::vector<double> times_d;       // the model's output times (days)
  std::size_t Size() const { return columns.size() * times_d.size(); }
};

// The grid of `wanted` columns of `table` (a solution of the model): each a
// column's full name or a group, compartment or quantity name, which takes
// it for every nuclide (letter case ignored), as `zarnel solve --plot`
// takes them; none wanted: every column but time_d. A column named twice is
// kept once. An error names the first name that matches no column.
Result<OutputGrid> SelectOutputs(const ChainTable& table, const std::vector<std::string>& wanted);

// The grid's values of `table` into `out` (Size() numbers): time by time,
// within a time column by column.
void TakeOutputs(const ChainTable& table, const OutputGrid& grid, std::span<double> out);

}  // namespace zarnel
