// What the program attaches to a run besides the result files: the run
// timer, the progress on the console and the live retention chart.
#pragma once

#include <string>

#include "driver/accuracy.h"
#include "driver/run_timer.h"
#include "plot/chart_device.h"
#include "plot/chart_figure.h"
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

class LiveChart;

// The progress on the console: the look-ups that met an empty list,
// "Computations started:" with the time of each report overwriting itself
// in place, and the lines that end the run with the time it took (and, with
// a live chart, how many of its points fell outside its limits).
class ConsoleProgress : public ReportListener {
 public:
  explicit ConsoleProgress(Screen& screen, const LiveChart* chart = nullptr)
      : screen_(screen), chart_(chart) {}
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;
  void OnRunEnd(RunEnd& end) override;

 private:
  Screen& screen_;
  const LiveChart* chart_;
  int progress_row_ = 0;
};

// The live chart of the total-body retention: opened when the run starts,
// a marker for every report but the one that ends the run. The chart keeps
// its fixed limits and counts the points that fall outside them.
class LiveChart : public ReportListener {
 public:
  explicit LiveChart(ChartDevice& device) : device_(device) {}
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;

  // The markers drawn so far, and how many of them lie outside the limits.
  int Points() const { return points_; }
  int Outside() const { return outside_; }

 private:
  ChartDevice& device_;
  int points_ = 0;   // markers drawn
  int outside_ = 0;  // of them, outside the limits
};

// The console line that says how many of `points` markers fell outside the
// live chart's limits: " 3 of 41 points outside the chart".
std::string PointsOutsideLine(int outside, int points);

// The live chart's figure `live` for the saved image: its axes widened to
// take in every point it marked, from the run's rows (time_d and R_tb; the
// row at 0 and the row that ended the run are not marked).
ChartFigure SavedRetentionFigure(const ChartFigure& live, const CollectedRun& run);

// Why a run is incomplete, in one sentence without its full stop (the step
// limit ended it before a report time, or the report times were cut); ""
// for a complete run.
std::string IncompleteReason(const RunSummary& summary);

}  // namespace zarnel
