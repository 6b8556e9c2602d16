// The time-stepping solver: integrates the whole model over the step
// schedule, writes the result rows and marks the live retention chart.
#pragma once

#include <span>
#include <string>

#include "model/model.h"
#include "plot/chart_device.h"
#include "solver/run_timer.h"
#include "text/file_channel.h"
#include "text/screen.h"

namespace zarnel {

// The quantities of one report row: what the .act, .u50 and .ext rows show,
// before they go through their masks.
struct ReportRow {
  double t = 0;                                   // days: the time of the row
  std::span<const double> SourceActivity;         // groups 1..Nsource, fraction of intake
  std::span<const double> SourceTransformations;  // groups 1..Nsource, per Bq of intake
  int nExc = 0;      // the last nExc groups are the excretion compartments
  double R_tb = 0;   // total-body retention, fraction of intake
  double R_lng = 0;  // lung retention, fraction of intake
  double E_u = 0;    // urinary excretion rate, fraction of intake per day
  double E_f = 0;    // faecal excretion rate, fraction of intake per day
};

// Told about every report row of a run, the time-0 row included (the CSV
// file, the accuracy checks). A run whose body is exhausted before its last
// report time still tells a row at each later report time (at that time,
// with the body's activities and flows 0 and the totals held), although the
// result files end there.
class ReportListener {
 public:
  virtual ~ReportListener() = default;
  // Before the time-0 row: the model with its source groups.
  virtual void OnRunStart(const Model& /*model*/, int /*nExc*/) {}
  virtual void OnReportRow(const ReportRow& row) = 0;
};

// Everything the solver writes to or reads the time from.
struct SolverIo {
  Screen& screen;
  FileChannels& files;  // log on channel 1, .act/.u50/.ext on 2, 3, 4
  ChartDevice& chart;
  Clock& clock;
  ReportListener* listener = nullptr;
};

// How a run ended.
struct RunSummary {
  int rows = 0;             // rows in each result file, the time-0 row included
  bool exhausted = false;   // every body compartment was exactly 0 at a report
                            // (the one at last_time)
  bool step_limit = false;  // the step limit ended the run before its last report time
  double last_time = 0;     // days: the time of the last row
  // Why the run is incomplete ("" when it is complete): one sentence, shown
  // on the console after the run and by `zarnel run` on stderr.
  std::string incomplete;
};

// Runs the model from time 0 until the Ntimes report times are used up, the
// body is exhausted, or kMaxSteps (model/time_files.h) steps have been taken.
RunSummary SolveKinetics(Model& model, SolverIo& io, int Ntimes);

}  // namespace zarnel
