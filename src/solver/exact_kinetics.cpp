#include "solver/exact_kinetics.h"

#include <algorithm>
#include <vector>

#include "solver/kinetics_run.h"
#include "solver/legacy_exact.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

constexpr double kSecondsPerDay = 86400;

double Flushed(double x) { return x < kExactFlushLimit ? 0 : x; }

}  // namespace

ExactRunResult SolveKineticsExact(Model& model, SolverIo& io, int Ntimes) {
  ExactRunResult result;
  Ntimes = std::clamp(Ntimes, 0, kMaxTimes);
  std::vector<double> times;
  for (int k = 1; k <= Ntimes; ++k) {
    const double t = model.TimeGrid[k];
    if (!(t >= 0)) {
      result.error = InputError{"writim.dat", 0,
                                "the report time " + TrimLeft(NumberText(t)) +
                                    " lies before the intake; the exact solution starts at 0"};
      return result;
    }
    times.push_back(t);
  }
  // Solved before anything is written, so that a refusal leaves no rows.
  LegacyExactResult exact = SolveLegacyExact(model, times);
  if (!exact.error.empty()) {
    result.error = InputError{"", 0, "the model cannot be solved exactly: " + exact.error};
    return result;
  }

  KineticsRun run(model, io, Ntimes);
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
  result.summary = run.Finish(kExactCompletedLine, false);
  return result;
}

}  // namespace zarnel
