// The legacy model (one nuclide, the model store's tables) as a problem for
// the exact solver: compartment i is state i - 1; every compartment but the
// excretion compartments decays; the input rates Po act for
// 0 <= t < ChronicIntake.
#pragma once

#include <span>
#include <vector>

#include "model/model.h"
#include "solver/exact_solver.h"

namespace zarnel {

struct LegacyExactProblem {
  LinearSystem system;
  std::vector<double> initial;          // Ao, fraction of intake
  std::vector<ConstantSource> sources;  // Po, fraction of intake per day
};

// The problem of the model store after the model input has read it (uses
// Ncomp, NameList, Ao, Po, TransferIndex, TransferRate, DecayConstant and
// ChronicIntake).
LegacyExactProblem MakeLegacyExactProblem(const Model& model);

// The exact activities and integrals of every compartment at `times` (days,
// ascending, >= 0), or what makes the model unsolvable (a negative Ao, say).
struct LegacyExactResult {
  ExactSolution solution;
  std::string error;  // empty when solved
};
LegacyExactResult SolveLegacyExact(const Model& model, std::span<const double> times);

}  // namespace zarnel
