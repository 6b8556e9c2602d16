/*
 * The listeners a run attaches besides its result files. RunClock writes the run's elapsed
 * milliseconds into the RunEnd, and ConsoleProgress prints them, so the clock must be added before
 * the progress listener. ConsoleProgress records the row of its "Time (d)" line at run start and
 * overwrites the value at a fixed column for each report. LiveChart marks the reports on fixed
 * limits and counts the points outside, which ConsoleProgress reports at the end.
 * SavedRetentionFigure rebuilds those points from the collected rows to widen the saved chart.
 */
#include "driver/run_listeners.h"

#include "model/name_list.h"
#include "model/time_files.h"
#include "solver/result_files.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Axis limits of the live retention chart, as 32-bit floats.
constexpr RetentionLimits kChartLimits = {0.01f, 110000.0f, 1.1e-5f, 1.0f};

// Column of the progress value in the progress row (from 1).
constexpr int kProgressColumn = 25;

std::string TimeText(double t) { return TrimLeft(FormatField(kTimeMask, t)); }

}  // namespace

void RunClock::OnRunStart(const RunStart& /*start*/) { timer_.Start(); }

void RunClock::OnRunEnd(RunEnd& end) {
  // Elapsed gives seconds as a float, so 1.5 s becomes 1500 ms.
  end.milliseconds = static_cast<double>(timer_.Elapsed()) * 1000;
}

void ConsoleProgress::OnRunStart(const RunStart& start) {
  // Each look-up that met an empty list shows the message and waits for its own key press.
  for (int i = 0; i < start.empty_lookups; ++i) {
    screen_.PrintLine(kEmptyListMessage);
    screen_.WaitKey();
  }
  screen_.ScreenLineEnd();
  screen_.PrintLine("Computations started:");
  screen_.ScreenText(" Time (d) post intake =");
  screen_.ScreenNumber(0);
  screen_.ScreenLineEnd();
  // The row the line stands on now that it has been ended.
  progress_row_ = screen_.CursorRow() - 1;
}

void ConsoleProgress::OnReportRow(const ReportRow& row) {
  // Row 0 is the start, whose 0 was already printed by OnRunStart.
  if (row.number == 0) return;
  screen_.MoveCursor(progress_row_, kProgressColumn);
  screen_.ScreenText(FormatField(kTimeMask, row.t));
  screen_.ScreenLineEnd();
}

void ConsoleProgress::OnRunEnd(RunEnd& end) {
  screen_.PrintLine(" Calculations completed:");
  if (end.summary.Incomplete()) {
    screen_.PrintLine("Incomplete: " + IncompleteReason(end.summary) + ".");
  }
  if (chart_ != nullptr && chart_->Outside() > 0) {
    screen_.PrintLine(PointsOutsideLine(chart_->Outside(), chart_->Points()));
  }
  screen_.PrintLine(" System solved in " + MillisecondsText(end.milliseconds) + " ms");
}

void LiveChart::OnRunStart(const RunStart& /*start*/) {
  OpenRetentionChart(device_, kChartLimits.xmin, kChartLimits.xmax, kChartLimits.ymin,
                     kChartLimits.ymax);
}

void LiveChart::OnReportRow(const ReportRow& row) {
  // Skips the starting row and the final row, which SavedRetentionFigure also leaves out so the
  // saved chart matches the live one.
  if (row.number == 0 || row.last) return;
  PlotRetentionPoint(device_, kChartLimits, row.t, row.R_tb);
  ++points_;
  if (!WithinRetentionLimits(kChartLimits, row.t, row.R_tb)) ++outside_;
}

std::string PointsOutsideLine(int outside, int points) {
  return " " + std::to_string(outside) + " of " + std::to_string(points) +
         " points outside the chart";
}

ChartFigure SavedRetentionFigure(const ChartFigure& live, const CollectedRun& run) {
  // Stays columns.size() when there is no R_tb column, so the loop below adds no points.
  std::size_t r_tb = run.columns.size();
  for (std::size_t c = 0; c < run.columns.size(); ++c) {
    if (run.columns[c] == "R_tb") r_tb = c;
  }
  std::vector<double> t, R;
  std::size_t end = run.rows.size();
  // Drops the final row only when the run was exhausted or used up its times.
  if (end > 0 && (run.summary.exhausted || run.summary.times_used_up)) --end;
  for (std::size_t i = 1; i < end && r_tb < run.columns.size(); ++i) {
    t.push_back(run.rows[i][0]);
    R.push_back(run.rows[i][r_tb]);
  }
  return WidenedRetentionFigure(live, t, R);
}

std::string IncompleteReason(const RunSummary& summary) {
  // The step limit is checked first, so it is the reason given when both flags are set.
  if (summary.step_limit) {
    return "the step limit of " + std::to_string(kMaxSteps) + " steps ended the run at " +
           TimeText(summary.time_reached) + " d, before the report time " +
           TimeText(summary.time_missed) + " d";
  }
  if (summary.times_cut) {
    return "writim.dat holds more than " + std::to_string(kMaxTimes) +
           " report times; the results end at the " + std::to_string(kMaxTimes) + "th, " +
           TimeText(summary.last_time) + " d";
  }
  return "";
}

}  // namespace zarnel
