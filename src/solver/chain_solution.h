// The exact solution of a model of the second form and the quantities that
// `zarnel solve` reports, as a table with one row at t = 0 and one at each
// output time.
//
// The states count atoms: a nuclide's compartment holds N / 86400 (Bq x
// day, the activity over the decay constant per day), so that a decay makes
// a daughter atom by a transfer from the parent's state to the daughter's
// (branching x the parent's decay constant) and the rest of the decay is a
// loss. Activity is the decay constant x the state. A stable nuclide (no
// parent, no daughter) counts its amount as given. Excretion sinks neither
// decay nor make daughters: they hold what was excreted, and their
// "activity" is the activity the excreta had when they left the body.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "solver/exact_solver.h"
#include "text/input_error.h"

namespace zarnel {

// The model as a problem for the exact solver.
struct ChainProblem {
  LinearSystem system;
  std::vector<double> initial;          // atoms as Bq x d (acute intakes at 0)
  std::vector<ConstantSource> sources;  // per day
  std::vector<Impulse> impulses;        // acute intakes after 0
  std::vector<std::vector<int>> state;  // state[nuclide][compartment]
  std::vector<double> activity_factor;  // per nuclide: activity (Bq) per unit of state
};

// The problem for `model` (a model the TOML reader accepted).
ChainProblem MakeChainProblem(const ChainModel& model);

// The results: column names and rows of numbers.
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
struct ChainTable {
  std::vector<std::string> columns;
  std::vector<double> values;  // rows x columns.size(), row-major
  std::size_t Rows() const { return columns.empty() ? 0 : values.size() / columns.size(); }
  double At(std::size_t row, std::size_t column) const {
    return values[row * columns.size() + column];
  }
};

// Solves `model` exactly and forms `table`; what the solver refuses (with
// no file named: the caller knows the model's file).
[[nodiscard]] std::optional<InputError> SolveChainModel(const ChainModel& model, ChainTable& table);

}  // namespace zarnel
