// What a run of the legacy model reports, row by row, to whoever listens:
// the result files, the CSV, the progress on the console, the live chart,
// the accuracy check. A run computes and tells; the listeners write and
// show.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "model/model.h"

namespace zarnel {

// How a run begins: the model with its source groups.
struct RunStart {
  const Model& model;
  int nExc = 0;  // the last nExc compartments and groups are the excretion compartments
  // Look-ups of names in a list that was empty (a model without
  // compartments): the program shows kEmptyListMessage and waits for a key
  // for each.
  int empty_lookups = 0;
};

// The quantities of one report row: what the .act, .u50 and .ext rows show,
// before they go through their masks.
struct ReportRow {
  double t = 0;                                   // days: the time of the row
  std::span<const double> SourceActivity;         // groups 1..Nsource, fraction of intake
  std::span<const double> SourceTransformations;  // groups 1..Nsource, per Bq of intake
  int nExc = 0;       // the last nExc groups are the excretion compartments
  double R_tb = 0;    // total-body retention, fraction of intake
  double R_lng = 0;   // lung retention, fraction of intake
  double E_u = 0;     // urinary excretion rate, fraction of intake per day
  double E_f = 0;     // faecal excretion rate, fraction of intake per day
  int number = 0;     // 0 for the time-0 row, then 1 for the first report, ...
  bool last = false;  // the run ends with this row
};

// How a run ended.
struct RunSummary {
  bool exact = false;          // rows from the exact solution instead of the steps
  int steps = 0;               // stepping: the step whose stop test ended the run, or kMaxSteps + 1
  int rows = 0;                // rows in each result file, the time-0 row included
  bool exhausted = false;      // every body compartment was exactly 0 at a report
  bool times_used_up = false;  // the last report time was reported
  bool step_limit = false;     // the step limit ended the run before its last report time
  double time_reached = 0;     // days: where the step limit ended the run
  double time_missed = 0;      // days: the report time the step limit kept the run from
  bool times_cut = false;      // the report times were cut at kMaxTimes (and not exhausted)
  double last_time = 0;        // days: the time of the last row

  // True when a report time was never reached, or the times were cut.
  bool Incomplete() const { return step_limit || times_cut; }
};

// The end of a run as the listeners are told it. The first listener, the
// program's run timer, puts the time the run took on the clock here for the
// console and the log; the solver itself has no clock.
struct RunEnd {
  RunSummary summary;
  double milliseconds = 0;
};

// Told about every report row of a run, the time-0 row included.
class ReportListener {
 public:
  virtual ~ReportListener() = default;
  // Before the time-0 row.
  virtual void OnRunStart(const RunStart& /*start*/) {}
  virtual void OnReportRow(const ReportRow& row) = 0;
  // After the last row.
  virtual void OnRunEnd(RunEnd& /*end*/) {}
};

// Tells each of its listeners in turn, in the order they were added.
class ReportListeners : public ReportListener {
 public:
  ReportListeners() = default;
  ReportListeners(std::initializer_list<ReportListener*> listeners) : listeners_(listeners) {}
  void Add(ReportListener* listener) { listeners_.push_back(listener); }

  void OnRunStart(const RunStart& start) override {
    for (ReportListener* listener : listeners_) listener->OnRunStart(start);
  }
  void OnReportRow(const ReportRow& row) override {
    for (ReportListener* listener : listeners_) listener->OnReportRow(row);
  }
  void OnRunEnd(RunEnd& end) override {
    for (ReportListener* listener : listeners_) listener->OnRunEnd(end);
  }

 private:
  std::vector<ReportListener*> listeners_;
};

}  // namespace zarnel
