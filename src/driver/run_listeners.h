// What the program attaches to a run besides the result files: the run
// timer, the progress on the console and the live retention chart.
#pragma once

#include <string>

#include "driver/run_timer.h"
#include "plot/chart_device.h"
#include "plot/retention_chart.h"
#include "solver/report.h"
#include "text/screen.h"

namespace zarnel {

// The run timer: started when the run starts, it puts the time the run took
// into the run's end for the listeners after it (attach it first).
class RunClock : public ReportListener {
 public:
  explicit RunClock(Clock& clock) : timer_(clock) {}
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& /*row*/) override {}
  void OnRunEnd(RunEnd& end) override;

 private:
  RunTimer timer_;
};

// The progress on the console: the look-ups that met an empty list,
// "Computations started:" with the time of each report overwriting itself
// in place, and the lines that end the run with the time it took.
class ConsoleProgress : public ReportListener {
 public:
  explicit ConsoleProgress(Screen& screen) : screen_(screen) {}
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;
  void OnRunEnd(RunEnd& end) override;

 private:
  Screen& screen_;
  int progress_row_ = 0;
};

// The live chart of the total-body retention: opened when the run starts,
// a marker for every report but the one that ends the run.
class LiveChart : public ReportListener {
 public:
  explicit LiveChart(ChartDevice& device) : device_(device) {}
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;

 private:
  ChartDevice& device_;
};

// Why a run is incomplete, in one sentence without its full stop (the step
// limit ended it before a report time, or the report times were cut); ""
// for a complete run.
std::string IncompleteReason(const RunSummary& summary);

}  // namespace zarnel
