// The solver in its straightforward form: every step forms each
// compartment's inflow and removal rate from the model tables and calls
// CompartmentStep. The shipped SolveKinetics must produce exactly the same
// bits; tests and the benchmark compare the two.
#pragma once

#include "solver/solver.h"

namespace zarnel {

// Runs the model as SolveKinetics does, with the straightforward pass.
RunSummary SolveKineticsStraightforward(Model& model, ReportListener& listener);

}  // namespace zarnel
