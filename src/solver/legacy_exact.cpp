/*
 * Turns the legacy model's tables into an exact-solver problem and solves it.
 * MakeLegacyExactProblem maps compartment i to state i - 1, gives each non-excretion compartment
 * the single decay constant as its loss, and copies Ao into the initial states and Po into one
 * constant source. SolveLegacyExact checks that problem before solving it.
 */
#include "solver/legacy_exact.h"

#include <limits>

namespace zarnel {

LegacyExactProblem MakeLegacyExactProblem(const Model& model) {
  const int n = model.Ncomp;
  const auto size = static_cast<std::size_t>(n);
  LegacyExactProblem problem;
  problem.system.size = n;
  problem.system.loss.assign(size, 0);
  problem.initial.assign(size, 0);
  // The rates are filled in per state in the loop below.
  ConstantSource source{std::vector<double>(size, 0), 0, model.ChronicIntake};
  bool any_input = false;
  for (int i = 1; i <= n; ++i) {
    const auto state = static_cast<std::size_t>(i - 1);
    if (!IsExcretionName(model.NameList[static_cast<std::size_t>(i)])) {
      problem.system.loss[state] = model.DecayConstant;
    }
    problem.initial[state] = model.Ao[static_cast<std::size_t>(i)];
    source.rate[state] = model.Po[static_cast<std::size_t>(i)];
    any_input = any_input || source.rate[state] != 0;
    for (int j = 1; j <= n; ++j) {
      const int t = model.TransferIndex[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      // An index of 0 is skipped as no transfer; any other index picks the rate from TransferRate.
      if (t == 0) continue;
      problem.system.transfers.push_back(
          {i - 1, j - 1, model.TransferRate[static_cast<std::size_t>(t)]});
    }
  }
  // The input acts while the time is below ChronicIntake: not at all
  // without a CTOUT line.
  if (any_input && model.ChronicIntake > 0) problem.sources.push_back(std::move(source));
  return problem;
}

LegacyExactResult SolveLegacyExact(const Model& model, std::span<const double> times) {
  LegacyExactResult result;
  const LegacyExactProblem problem = MakeLegacyExactProblem(model);
  if (std::optional<std::string> error =
          CheckExactProblem(problem.system, problem.initial, problem.sources, {}, times)) {
    // On a failed check the solution stays default-constructed and only the error is set.
    result.error = *error;
    return result;
  }
  result.solution = SolveExact(problem.system, problem.initial, problem.sources, {}, times);
  return result;
}

}  // namespace zarnel
