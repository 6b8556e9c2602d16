// 24-hour samples of urine and faeces as they are measured: the activity of
// each nuclide in a sample collected during (t - 1, t], at t. What enters
// the bottle keeps decaying there, and a parent's decay in the bottle makes
// the daughter's atoms in the daughter's sample of the same kind (urine to
// urine), whether or not the daughter's own model has that sink.
//
// Each sample is worked out from the states at the start of its collection
// with an empty bottle: the model's system with a "sample" state per nuclide
// and kind, into which the transfers to that nuclide's urine (faeces) sinks
// go instead, and which decays like the nuclide and feeds its daughters'
// samples. Nothing is a difference of cumulative totals, so a sample keeps
// the solver's relative accuracy however small it is against what was
// excreted before.
//
// The collections that no intake starts, stops or falls into are moved
// together from their own starts (exact_solver.h, MoveExact: the levels of
// the window's exponential formed once for all of them); a collection that
// an intake starts, stops or falls into is solved on its own. A collection
// ends at t and lasts a day, or from 0 for t below 1 d.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "solver/exact_solver.h"

namespace zarnel {

// The problem of a model as chain_solution.h forms it: the system, the
// intakes and where each nuclide's compartments are.
struct SampleInputs {
  const LinearSystem* system = nullptr;
  std::span<const double> initial;             // states at 0
  std::span<const ConstantSource> sources;     // per day
  std::span<const Impulse> impulses;           // after 0
  const std::vector<std::vector<int>>* state;  // state[nuclide][compartment]
  std::span<const double> activity_factor;     // per nuclide: Bq per unit of state
};

// The samples at the output times: urine[k * nuclides + n] is the activity
// (Bq) of nuclide n in the urine collected during (max(t_k - 1, 0), t_k],
// at t_k; feces the same for faeces.
struct ExcretaSampleTable {
  std::vector<double> urine;
  std::vector<double> feces;
};

// The samples of `model` (whose problem is `inputs`) at `times` (output
// times, > 0, increasing). `state_at(k)` gives the states (one per state of
// inputs.system) at max(times[k] - 1, 0), after what arrives at that moment.
// Returns what keeps the windows from being solved, or nothing.
std::optional<std::string> CollectExcretaSamples(
    const ChainModel& model, const SampleInputs& inputs, std::span<const double> times,
    const std::function<std::span<const double>(std::size_t)>& state_at,
    ExcretaSampleTable& samples);

}  // namespace zarnel
