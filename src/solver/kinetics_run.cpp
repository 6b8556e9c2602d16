#include "solver/kinetics_run.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "model/name_list.h"
#include "model/time_files.h"

namespace zarnel {

namespace {

// Lung source groups, in look-up order.
constexpr std::array<std::string_view, 8> kLungGroups = {"ai",      "bbe-gel", "bbe-sol", "bbe-seq",
                                                         "bbi-gel", "bbi-sol", "bbi-seq", "ln-th"};
// The set-up looks up "ub_cont" and "lli_cont" among the source groups
// before the lung groups, and the three excretion compartments among the
// names. The groups no longer give E_u and E_f (the model's own flows do),
// but a model without compartments still has these look-ups meet an empty
// list.
constexpr int kGroupLookups = 2 + static_cast<int>(kLungGroups.size());
constexpr int kNameLookups = 3;

// A step reports when its end time t (days) satisfies t > TimeGrid[k] - tol.
// The tolerance is a 32-bit float constant, 9.99999974737875e-06 day; it is
// widened to 64 bits and the subtraction and comparison are made in 64 bits.
constexpr float kReportTolerance = 1e-5f;

// The excretion rate into the compartment `sink` (0: none): over its donors,
// in compartment order, the transfer rate times the donor's activity
// (fraction of intake per day).
Terms FlowInto(const Model& model, int sink) {
  Terms terms;
  if (sink == 0) return terms;
  for (int j = 1; j <= model.InflowCount[sink]; ++j) {
    const int donor = model.InflowDonor[sink][j];
    terms.push_back({donor, model.TransferRate[model.TransferIndex[donor][sink]]});
  }
  return terms;
}

}  // namespace

double StepLength(const Model& model, int n) {
  for (int i = 1; i <= kStepBounds; ++i) {
    if (n <= model.StepBound[i]) return model.StepSize[i];
  }
  return model.StepSize[kStepSizes];
}

KineticsRun::KineticsRun(Model& model, ReportListener& listener, bool exact)
    : model_(model),
      listener_(listener),
      exact_(exact),
      report_count_(std::min(model.Ntimes, kMaxTimes)) {
  const std::span<const std::string> sources(model.SourceList);
  const std::span<const std::string> names(model.NameList);
  for (std::string_view lung : kLungGroups) {
    const int group = invect(sources, lung, model.Nsource);
    if (group != 0) quantities_.LungSources.push_back({group, 1});
  }
  setup_.Transformations = work_.Transformations;
  setup_.excreta = invect(names, "excreta", model.Ncomp);
  setup_.urine = invect(names, "urine", model.Ncomp);
  setup_.feces = invect(names, "feces", model.Ncomp);
  setup_.nExc = (setup_.excreta != 0) + (setup_.urine != 0) + (setup_.feces != 0);

  quantities_.SourceMembers.resize(static_cast<std::size_t>(model.Nsource) + 1);
  for (int j = 1; j <= model.Nsource; ++j) {
    const auto& members = model.SourceMembers[j];
    for (int i = 1; i <= members[0]; ++i) {
      quantities_.SourceMembers[static_cast<std::size_t>(j)].push_back({members[i], 1});
    }
  }
  for (int j = 1; j <= model.Nsource - setup_.nExc; ++j) quantities_.body_groups.push_back({j, 1});
  // The model's own excretion flows: into "urine" and into "feces".
  quantities_.urine = FlowInto(model, setup_.urine);
  quantities_.feces = FlowInto(model, setup_.feces);

  for (int m = 1; m <= model.Ncomp; ++m) {
    model.Activity[m] = model.Ao[m];
    work_.Transformations[m] = 0;
  }

  RunStart start{model, setup_.nExc};
  start.empty_lookups =
      (model.Nsource == 0 ? kGroupLookups : 0) + (model.Ncomp == 0 ? kNameLookups : 0);
  listener_.OnRunStart(start);
  FormReport();
  Tell(0, false);
}

void KineticsRun::FormReport() {
  const std::span<const double> activity(model_.Activity);
  const std::span<const double> transformations(work_.Transformations);
  for (int j = 1; j <= model_.Nsource; ++j) {
    const Terms& members = quantities_.SourceMembers[static_cast<std::size_t>(j)];
    work_.SourceActivity[j] = Sum(members, activity);
    work_.SourceTransformations[j] = Sum(members, transformations);
  }
  work_.R_tb = Sum(quantities_.body_groups, work_.SourceActivity);
  work_.R_lng = Sum(quantities_.LungSources, work_.SourceActivity);
  work_.E_u = Sum(quantities_.urine, activity);
  work_.E_f = Sum(quantities_.feces, activity);
}

void KineticsRun::Tell(double t, bool last) {
  ReportRow row;
  row.t = t;
  row.SourceActivity = std::span<const double>(work_.SourceActivity).subspan(1, model_.Nsource);
  row.SourceTransformations =
      std::span<const double>(work_.SourceTransformations).subspan(1, model_.Nsource);
  row.nExc = setup_.nExc;
  row.R_tb = work_.R_tb;
  row.R_lng = work_.R_lng;
  row.E_u = work_.E_u;
  row.E_f = work_.E_f;
  row.number = k_ - 1;
  row.last = last;
  listener_.OnReportRow(row);
}

bool KineticsRun::Report(double t, double BodySum) {
  FormReport();
  last_time_ = t;
  k_ = k_ + 1;
  exhausted_ = BodySum == 0;
  times_used_up_ = !exhausted_ && k_ > report_count_;
  const bool last = exhausted_ || times_used_up_;
  Tell(t, last);
  return !last;
}

RunSummary KineticsRun::Finish(int steps, bool step_limit, double time_reached) {
  RunEnd end;
  RunSummary& summary = end.summary;
  summary.exact = exact_;
  summary.steps = steps;
  summary.rows = k_;
  summary.exhausted = exhausted_;
  summary.times_used_up = times_used_up_;
  summary.last_time = last_time_;
  summary.step_limit = step_limit && !exhausted_ && k_ <= report_count_;
  if (summary.step_limit) {
    summary.time_reached = time_reached;
    summary.time_missed = model_.TimeGrid[k_];
  }
  summary.times_cut = !summary.step_limit && model_.times_cut && !exhausted_;
  listener_.OnRunEnd(end);
  return summary;
}

RunSummary RunKinetics(Model& model, ReportListener& listener, CompartmentPass& pass) {
  KineticsRun run(model, listener);
  pass.Begin(model, run.Setup());
  double t = 0;
  int n = 1;
  for (; n <= kMaxSteps; ++n) {
    const double dt = StepLength(model, n);
    t = t + dt;
    pass.Advance(dt, t);
    if (!(t > model.TimeGrid[run.NextReport()] - static_cast<double>(kReportTolerance))) continue;
    if (!run.Report(t, pass.BodySum())) break;
  }
  // n is the step whose stop test ended the run, or kMaxSteps + 1.
  return run.Finish(n, n > kMaxSteps, t);
}

}  // namespace zarnel
