// The time-stepping solver: integrates the whole model over the step
// schedule and tells a listener the report rows.
#pragma once

#include "model/model.h"
#include "solver/report.h"

namespace zarnel {

// Runs the model from time 0 until its Ntimes report times are used up, the
// body is exhausted, or kMaxSteps (model/time_files.h) steps have been
// taken, telling `listener` the start, every report row and the end.
RunSummary SolveKinetics(Model& model, ReportListener& listener);

}  // namespace zarnel
