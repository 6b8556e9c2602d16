// The time-stepping solver: integrates the whole model over the step
// schedule, writes the result rows and marks the live retention chart.
#pragma once

#include "model/model.h"
#include "plot/chart_device.h"
#include "solver/run_timer.h"
#include "text/file_channel.h"
#include "text/screen.h"

namespace zarnel {

// Everything the solver writes to or reads the time from.
struct SolverIo {
  Screen& screen;
  FileChannels& files;  // log on channel 1, .act/.u50/.ext on 2, 3, 4
  ChartDevice& chart;
  Clock& clock;
};

// Runs the model from time 0 until the Ntimes report times are used up, the
// body is exhausted, or kMaxSteps (model/time_files.h) steps have been taken.
void SolveKinetics(Model& model, SolverIo& io, int Ntimes);

}  // namespace zarnel
