// The run shared by the stepping solver, its straightforward reference and
// the exact solution: set-up, the report rows and the stop tests
// (KineticsRun); and the step schedule, with how the compartments are
// advanced within one step left to a CompartmentPass (RunKinetics).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "model/model.h"
#include "solver/quantities.h"
#include "solver/report.h"

namespace zarnel {

// What a pass needs to know besides the model tables.
struct PassSetup {
  // Cumulative nuclear transformations per unit intake, by compartment
  // (entries 1..Ncomp); the pass adds I * 86400 in every step.
  std::span<double> Transformations;
  // Compartment numbers of "excreta", "urine" and "feces"; 0 when absent.
  int excreta = 0;
  int urine = 0;
  int feces = 0;
  int nExc = 0;  // how many of the three exist; they are the last compartments
};

// Advances every compartment over one time step.
class CompartmentPass {
 public:
  virtual ~CompartmentPass() = default;
  // Called once, after Activity has been set to Ao and before the first step.
  virtual void Begin(Model& model, const PassSetup& setup) = 0;
  // Advances compartments 1..Ncomp in index order over a step of dt days that
  // ends at time t (days): Activity, ActivityIntegral and Transformations.
  virtual void Advance(double dt, double t) = 0;
  // Sum of the end activities of compartments 1..Ncomp - nExc in the latest
  // step, added in index order.
  virtual double BodySum() const = 0;
};

// Step length (days) of step number n (from 1) by the model's step schedule.
double StepLength(const Model& model, int n);

// One run from its set-up to its summary. The caller advances
// model.Activity and Transformations() and calls Report at each report time.
class KineticsRun {
 public:
  // The set-up: the look-ups of the named groups and compartments,
  // Activity = Ao, and the start and the time-0 row told to `listener`.
  // `exact`: the rows come from the exact solution.
  KineticsRun(Model& model, ReportListener& listener, bool exact = false);

  // Cumulative nuclear transformations per unit intake, entries 1..Ncomp.
  std::span<double> Transformations() { return work_.Transformations; }
  const PassSetup& Setup() const { return setup_; }
  // 1-based index in TimeGrid of the next report time.
  int NextReport() const { return k_; }
  int Ntimes() const { return report_count_; }

  // The report at time t (days): the row of the activities and
  // transformations now, with the stop tests on BodySum (the end activities
  // of compartments 1..Ncomp - nExc). False when the run stops here: the
  // body is exhausted or the last report time is reported.
  bool Report(double t, double BodySum);

  // The summary, told to the listener. `steps`: the step whose stop test
  // ended a stepping run, or kMaxSteps + 1; `step_limit`: the step limit
  // ended the run at `time_reached` (days); a run that stops there before
  // its last report time is incomplete.
  RunSummary Finish(int steps = 0, bool step_limit = false, double time_reached = 0);

 private:
  // Each reported quantity as the sum it is: of the compartments'
  // activities or transformations (indices 1..Ncomp), or of the groups'
  // activities (indices 1..Nsource).
  struct Quantities {
    std::vector<Terms> SourceMembers;  // per group 1..Nsource (entry 0 empty)
    Terms body_groups;                 // the groups of R_tb: all but the last nExc
    Terms LungSources;                 // the lung groups that exist, in look-up order
    Terms urine;                       // E_u: the donors of "urine", rate x activity
    Terms feces;                       // E_f: the donors of "feces"
  };

  // The run's working tables and the quantities of the latest report.
  struct WorkingData {
    Table<double, kMaxCompartments> Transformations{};
    Table<double, kMaxSources> SourceActivity{};  // slot 0 stays 0
    Table<double, kMaxSources> SourceTransformations{};
    double R_tb = 0;
    double R_lng = 0;
    double E_u = 0;
    double E_f = 0;
  };

  void FormReport();
  // The row of the latest report to the listener.
  void Tell(double t, bool last);

  Model& model_;
  ReportListener& listener_;
  bool exact_;
  int report_count_;  // the model's Ntimes, at most kMaxTimes
  Quantities quantities_;
  PassSetup setup_;
  WorkingData work_;
  int k_ = 1;
  double last_time_ = 0;
  bool exhausted_ = false;
  bool times_used_up_ = false;
};

// Runs the model as SolveKinetics does, advancing the compartments by `pass`.
RunSummary RunKinetics(Model& model, ReportListener& listener, CompartmentPass& pass);

}  // namespace zarnel
