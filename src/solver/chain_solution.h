// The exact solution of a model of the second form and the quantities that
// `zarnel solve` reports, as a table with one row at t = 0 and one at each
// output time.
//
// The states of a nuclide in a decay chain count atoms: its compartment
// holds N / 86400 (Bq x day, the activity over the decay constant per day),
// so that a decay makes a daughter atom by a transfer from the parent's
// state to the daughter's (branching x the parent's decay constant) and the
// rest of the decay is a loss; activity is the decay constant x the state.
// A nuclide that has no parent and no daughter in the model (and a stable
// one) counts its activity as given: no decay makes another nuclide of it,
// and its numbers need no detour through the decay constant. Excretion
// sinks neither decay nor make daughters: they hold what was excreted, and
// their "activity" is the activity the excreta had when they left the body.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "solver/chain_table.h"
#include "solver/exact_solver.h"
#include "text/result.h"

namespace zarnel {

// The model as a problem for the exact solver.
struct ChainProblem {
  LinearSystem system;
  std::vector<double> initial;          // atoms as Bq x d, or Bq (acute intakes at 0)
  std::vector<ConstantSource> sources;  // per day
  std::vector<Impulse> impulses;        // acute intakes after 0
  std::vector<std::vector<int>> state;  // state[nuclide][compartment]
  std::vector<double> activity_factor;  // per nuclide: activity (Bq) per unit of state
};

// The problem for `model` (a model the TOML reader accepted, or one
// LegacyChainModel made).
ChainProblem MakeChainProblem(const ChainModel& model);

// The exact state of every compartment of a model at given times.
class ChainStates {
 public:
  // The times (days) the states are at, as requested.
  std::span<const double> Times() const { return solution_.times; }
  // The activity (Bq) of compartment `c` of nuclide `n` at Times()[i]; a
  // sink: the activity excreted so far.
  double Activity(std::size_t i, std::size_t n, std::size_t c) const;
  // The nuclear transformations in compartment `c` of nuclide `n` from 0 to
  // Times()[i] (the integral of its activity, in Bq x s).
  double Transformations(std::size_t i, std::size_t n, std::size_t c) const;
  // The problem that was solved.
  const ChainProblem& Problem() const { return problem_; }
  // Every state of the problem at Times()[i], in its units.
  std::span<const double> States(std::size_t i) const {
    const auto width = static_cast<std::size_t>(solution_.size);
    return std::span<const double>(solution_.amount).subspan(i * width, width);
  }

 private:
  friend Result<ChainStates> SolveChainStates(const ChainModel& model,
                                              std::span<const double> times);
  ChainProblem problem_;
  ExactSolution solution_;
};

// Solves `model` exactly at `times` (days, ascending, >= 0); what the
// solver refuses, with no file named (the caller knows the model's file).
Result<ChainStates> SolveChainStates(const ChainModel& model, std::span<const double> times);

// The names of the columns of the table of `model`, "time_d" first, as
// SolveChainModelAt makes them.
std::vector<std::string> ChainColumns(const ChainModel& model);

// Receives one row of the table (a value per column of ChainColumns); the
// span is valid during the call only. An error stops the solve.
using ChainRowSink = std::function<Status(std::span<const double> row)>;

// The output times whose 24-hour samples are worked out together: a fixed
// number, so that the results do not depend on the machine.
inline constexpr std::size_t kSampleChunk = 4096;

// Solves `model` exactly at `times_d` (days, finite, > 0 and increasing) and
// hands the rows of its table to `sink` in order: the row at 0, then one
// per output time, each as soon as it is known. Holds at most the states at
// the starts of kSampleChunk output times' collections, the rows of as
// many output times waiting for their samples, and the samples of the output
// times of the next day; not the whole table. A row holding a number that
// is not finite is refused before it is handed on. Returns what the solver
// refuses (no file named) or the sink's error, whichever stopped it.
Status SolveChainModelRows(const ChainModel& model, std::span<const double> times_d,
                           const ChainRowSink& sink);

// Solves `model` exactly and forms its table: a row at 0 and one at each of
// model.times_d. What the solver refuses comes back with no file named (the
// caller knows the model's file).
Result<ChainTable> SolveChainModel(const ChainModel& model);

// The same table with a row at 0 and one at each of `times_d` (days, finite,
// > 0 and increasing) instead of the model's own output times.
Result<ChainTable> SolveChainModelAt(const ChainModel& model, std::span<const double> times_d);

}  // namespace zarnel
