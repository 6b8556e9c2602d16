// The run with the exact solution instead of the step schedule: the same
// report rows, with a row at t = 0 and one at exactly each report time.
#pragma once

#include "model/model.h"
#include "solver/report.h"
#include "text/result.h"

namespace zarnel {

// Amounts and transformations below this are written as 0, as the step
// does for activities: no row holds a three-digit exponent.
inline constexpr double kExactFlushLimit = 1e-25;

// Runs the model as SolveKinetics does, from the exact solution at
// its TimeGrid[1..Ntimes] (days, at least 0), telling `listener` the rows. Uses
// Ncomp, the transfers, Ao, Po, ChronicIntake and DecayConstant as the
// model input left them. A model that cannot be solved exactly is refused
// before anything is told (the error names no file when the model is at
// fault, "writim.dat" when a report time is).
Result<RunSummary> SolveKineticsExact(Model& model, ReportListener& listener);

}  // namespace zarnel
