// The run with the exact solution instead of the step schedule: the same
// result files, console lines and live chart, with a row at t = 0 and one at
// exactly each report time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"
#include "solver/solver.h"
#include "text/input_error.h"

namespace zarnel {

// The log line that names the exact solution where the stepping run gives
// its step count.
inline constexpr std::string_view kExactCompletedLine =
    "Calculations completed by the exact solution.";

// Amounts and transformations below this are written as 0, as the step
// does for activities: no row holds a three-digit exponent.
inline constexpr double kExactFlushLimit = 1e-25;

struct ExactRunResult {
  RunSummary summary;
  // Why the model cannot be solved exactly; nothing is written then.
  std::optional<InputError> error;
};

// Runs the model as SolveKinetics does, from the exact solution at
// TimeGrid[1..Ntimes] (days, at least 0). Ncomp, the transfers, Ao, Po,
// ChronicIntake and DecayConstant as the model input left them.
ExactRunResult SolveKineticsExact(Model& model, SolverIo& io, int Ntimes);

}  // namespace zarnel
