/*
 * Runs a model through the exact chain solver: reads the report times, solves once for all of
 * them, then hands each time's activities and transformations, per compartment, to a KineticsRun
 * that reports them. Values are read for nuclide 0 and flushed to 0 below kExactFlushLimit.
 */
#include "solver/exact_kinetics.h"

#include <algorithm>
#include <vector>

#include "model/legacy_conversion.h"
#include "model/time_files.h"
#include "solver/chain_solution.h"
#include "solver/kinetics_run.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Also turns negative values into 0; a NaN fails the comparison and passes through.
double Flushed(double x) { return x < kExactFlushLimit ? 0 : x; }

}  // namespace

Result<RunSummary> SolveKineticsExact(Model& model, ReportListener& listener) {
  const int Ntimes = std::clamp(model.Ntimes, 0, kMaxTimes);
  std::vector<double> times;
  for (int k = 1; k <= Ntimes; ++k) {
    const double t = model.TimeGrid[k];
    // Written negated so that a NaN time is refused too.
    if (!(t >= 0)) {
      return InputProblem(std::string(kTimeGridFile), 0,
                          "the report time " + TrimLeft(NumberText(t)) +
                              " lies before the intake; the exact solution starts at 0");
    }
    times.push_back(t);
  }
  // Solved before anything is told, so that a refusal leaves no rows. The
  // model's compartment m is the one nuclide's compartment m - 1.
  Result<ChainStates> exact = SolveChainStates(LegacyChainModel(model, ""), times);
  if (!exact) {
    return InputProblem("", 0, "the model cannot be solved exactly: " + exact.error().message);
  }

  KineticsRun run(model, listener, /*exact=*/true);
  const int body = model.Ncomp - run.Setup().nExc;
  std::span<double> Transformations = run.Transformations();
  for (std::size_t k = 0; k < times.size(); ++k) {
    double BodySum = 0;
    for (int m = 1; m <= model.Ncomp; ++m) {
      const auto c = static_cast<std::size_t>(m - 1);
      model.Activity[m] = Flushed(exact->Activity(k, 0, c));
      Transformations[static_cast<std::size_t>(m)] = Flushed(exact->Transformations(k, 0, c));
      // BodySum takes compartments 1 .. Ncomp - nExc, leaving out the last nExc.
      if (m <= body) BodySum = BodySum + model.Activity[m];
    }
    // A false Report stops the loop; Finish still ends the run.
    if (!run.Report(times[k], BodySum)) break;
  }
  return run.Finish();
}

}  // namespace zarnel
