#include "solver/exact_kinetics.h"

#include <algorithm>
#include <vector>

#include "model/time_files.h"
#include "solver/kinetics_run.h"
#include "solver/legacy_exact.h"
#include "solver/units.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

double Flushed(double x) { return x < kExactFlushLimit ? 0 : x; }

}  // namespace

Result<RunSummary> SolveKineticsExact(Model& model, int Ntimes, ReportListener& listener) {
  Ntimes = std::clamp(Ntimes, 0, kMaxTimes);
  std::vector<double> times;
  for (int k = 1; k <= Ntimes; ++k) {
    const double t = model.TimeGrid[k];
    if (!(t >= 0)) {
      return InputProblem(std::string(kTimeGridFile), 0,
                          "the report time " + TrimLeft(NumberText(t)) +
                              " lies before the intake; the exact solution starts at 0");
    }
    times.push_back(t);
  }
  // Solved before anything is told, so that a refusal leaves no rows.
  LegacyExactResult exact = SolveLegacyExact(model, times);
  if (!exact.error.empty()) {
    return InputProblem("", 0, "the model cannot be solved exactly: " + exact.error);
  }

  KineticsRun run(model, Ntimes, listener, /*exact=*/true);
  const int body = model.Ncomp - run.Setup().nExc;
  std::span<double> Transformations = run.Transformations();
  for (std::size_t k = 0; k < times.size(); ++k) {
    double BodySum = 0;
    for (int m = 1; m <= model.Ncomp; ++m) {
      model.Activity[m] = Flushed(exact.solution.Amount(k, m - 1));
      Transformations[static_cast<std::size_t>(m)] =
          Flushed(exact.solution.Integral(k, m - 1) * kSecondsPerDay);
      if (m <= body) BodySum = BodySum + model.Activity[m];
    }
    if (!run.Report(times[k], BodySum)) break;
  }
  return run.Finish();
}

}  // namespace zarnel
