#include "solver/kinetics_run.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "model/name_list.h"
#include "model/time_files.h"
#include "plot/retention_chart.h"
#include "solver/result_files.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Lung source groups, in look-up order.
constexpr std::array<std::string_view, 8> kLungGroups = {"ai",      "bbe-gel", "bbe-sol", "bbe-seq",
                                                         "bbi-gel", "bbi-sol", "bbi-seq", "ln-th"};
constexpr std::string_view kBladderGroup = "ub_cont";
constexpr std::string_view kLowerLargeIntestineGroup = "lli_cont";

// A step reports when its end time t (days) satisfies t > TimeGrid[k] - tol.
// The tolerance is a 32-bit float constant, 9.99999974737875e-06 day; it is
// widened to 64 bits and the subtraction and comparison are made in 64 bits.
constexpr float kReportTolerance = 1e-5f;

// Axis limits of the live retention chart, as 32-bit floats.
constexpr RetentionLimits kChartLimits = {0.01f, 110000.0f, 1.1e-5f, 1.0f};

// Column of the progress value in the progress row (from 1).
constexpr int kProgressColumn = 25;

// The excretion rate into the compartment `sink` (0: none): the sum over
// its donors, in compartment order, of the transfer rate times the donor's
// activity (fraction of intake per day).
double FlowInto(const Model& model, int sink) {
  double flow = 0;
  if (sink == 0) return flow;
  for (int j = 1; j <= model.InflowCount[sink]; ++j) {
    const int donor = model.InflowDonor[sink][j];
    flow = flow + model.TransferRate[model.TransferIndex[donor][sink]] * model.Activity[donor];
  }
  return flow;
}

}  // namespace

double StepLength(const Model& model, int n) {
  for (int i = 1; i <= kStepBounds; ++i) {
    if (n <= model.StepBound[i]) return model.StepSize[i];
  }
  return model.StepSize[kStepSizes];
}

KineticsRun::KineticsRun(Model& model, SolverIo& io, int Ntimes)
    : model_(model), io_(io), report_count_(std::min(Ntimes, kMaxTimes)), timer_(io.clock) {
  Screen& screen = io.screen;
  FileChannels& files = io.files;
  files.WriteLine(kLogChannel, TransferCountLine(model.OutflowTotal));

  const std::span<const std::string> sources(model.SourceList);
  const std::span<const std::string> names(model.NameList);
  auto lookup = [&](std::span<const std::string> list, std::string_view name, int count) {
    if (count == 0) {
      screen.PrintLine(kEmptyListMessage);
      screen.WaitKey();
    }
    return invect(list, name, count);
  };
  groups_.bladder = lookup(sources, kBladderGroup, model.Nsource);
  groups_.lli = lookup(sources, kLowerLargeIntestineGroup, model.Nsource);
  for (std::string_view lung : kLungGroups) {
    const int group = lookup(sources, lung, model.Nsource);
    if (group != 0) groups_.LungSources[static_cast<std::size_t>(groups_.n_lung++)] = group;
  }
  setup_.Transformations = work_.Transformations;
  setup_.excreta = lookup(names, "excreta", model.Ncomp);
  setup_.urine = lookup(names, "urine", model.Ncomp);
  setup_.feces = lookup(names, "feces", model.Ncomp);
  setup_.nExc = (setup_.excreta != 0) + (setup_.urine != 0) + (setup_.feces != 0);

  for (int m = 1; m <= model.Ncomp; ++m) {
    model.Activity[m] = model.Ao[m];
    work_.Transformations[m] = 0;
  }

  const double t = 0;
  screen.ScreenLineEnd();
  screen.PrintLine("Computations started:");
  screen.ScreenText(" Time (d) post intake =");
  screen.ScreenNumber(t);
  screen.ScreenLineEnd();
  // The row the line stands on now that it has been ended.
  progress_row_ = screen.CursorRow() - 1;

  FormReport();
  if (io.listener != nullptr) io.listener->OnRunStart(model, setup_.nExc);
  files.WriteLine(kActChannel, ActHeaderLine(model));
  WriteRow(kActChannel, t);
  files.WriteLine(kU50Channel, U50HeaderLine(model, setup_.nExc));
  WriteRow(kU50Channel, t);
  files.WriteLine(kExtChannel, kExtHeaderLine);
  WriteRow(kExtChannel, t);
  Tell(t);

  timer_.Start();
  OpenRetentionChart(io.chart, kChartLimits.xmin, kChartLimits.xmax, kChartLimits.ymin,
                     kChartLimits.ymax);
}

void KineticsRun::FormReport() {
  const Model& model = model_;
  for (int j = 1; j <= model.Nsource; ++j) {
    const auto& members = model.SourceMembers[j];
    double activity = 0;
    double transformations = 0;
    for (int i = 1; i <= members[0]; ++i) {
      activity = activity + model.Activity[members[i]];
      transformations = transformations + work_.Transformations[members[i]];
    }
    work_.SourceActivity[j] = activity;
    work_.SourceTransformations[j] = transformations;
  }
  work_.R_tb = 0;
  for (int j = 1; j <= model.Nsource - setup_.nExc; ++j) {
    work_.R_tb = work_.R_tb + work_.SourceActivity[j];
  }
  work_.R_lng = 0;
  for (int i = 0; i < groups_.n_lung; ++i) {
    work_.R_lng =
        work_.R_lng + work_.SourceActivity[groups_.LungSources[static_cast<std::size_t>(i)]];
  }
  // The model's own excretion flows: into "urine" and into "feces".
  work_.E_u = FlowInto(model, setup_.urine);
  work_.E_f = FlowInto(model, setup_.feces);
}

void KineticsRun::WriteRow(int channel, double t) {
  const Model& model = model_;
  std::string row;
  if (channel == kActChannel) {
    row = ActRow(t, std::span<const double>(work_.SourceActivity).subspan(1, model.Nsource),
                 work_.R_tb);
  } else if (channel == kU50Channel) {
    const int columns = std::max(model.Nsource - setup_.nExc, 0);
    row = U50Row(t, std::span<const double>(work_.SourceTransformations).subspan(1, columns));
  } else {
    row = ExtRow(t, work_.E_u, work_.E_f, work_.R_lng, work_.R_tb);
  }
  io_.files.WriteLine(channel, row);
}

void KineticsRun::Tell(double t) {
  if (io_.listener == nullptr) return;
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
  io_.listener->OnReportRow(row);
}

bool KineticsRun::Report(double t, double BodySum) {
  Screen& screen = io_.screen;
  FileChannels& files = io_.files;
  screen.MoveCursor(progress_row_, kProgressColumn);
  screen.ScreenText(FormatField(kTimeMask, t));
  screen.ScreenLineEnd();
  FormReport();
  for (int channel : {kActChannel, kU50Channel, kExtChannel}) WriteRow(channel, t);
  Tell(t);
  last_time_ = t;
  k_ = k_ + 1;
  if (BodySum == 0) {
    files.WriteLine(kLogChannel, kExhaustedLine);
    exhausted_ = true;
    return false;
  }
  if (k_ > report_count_) {
    files.WriteLine(kLogChannel, kEndOfTimesLine);
    return false;
  }
  PlotRetentionPoint(io_.chart, kChartLimits, t, work_.R_tb);
  return true;
}

RunSummary KineticsRun::Finish(std::string_view completed_line, bool step_limit,
                               double time_reached) {
  Screen& screen = io_.screen;
  FileChannels& files = io_.files;
  RunSummary summary;
  summary.rows = k_;
  summary.exhausted = exhausted_;
  summary.last_time = last_time_;
  summary.step_limit = step_limit && !exhausted_ && k_ <= report_count_;

  screen.PrintLine(" Calculations completed:");
  if (summary.step_limit) {
    summary.incomplete =
        "the step limit of " + std::to_string(kMaxSteps) + " steps ended the run at " +
        TrimLeft(FormatField(kTimeMask, time_reached)) + " d, before the report time " +
        TrimLeft(FormatField(kTimeMask, model_.TimeGrid[k_])) + " d";
  } else if (model_.times_cut && !exhausted_) {
    summary.incomplete = "writim.dat holds more than " + std::to_string(kMaxTimes) +
                         " report times; the results end at the " + std::to_string(kMaxTimes) +
                         "th, " + TrimLeft(FormatField(kTimeMask, last_time_)) + " d";
  }
  if (!summary.incomplete.empty()) screen.PrintLine("Incomplete: " + summary.incomplete + ".");
  files.WriteLine(kLogChannel, std::string(completed_line));
  files.WriteLine(kLogChannel, ReportedLine(k_));
  const double milliseconds = static_cast<double>(timer_.Elapsed()) * 1000;
  screen.PrintLine(" System solved in " + MillisecondsText(milliseconds) + " ms");
  files.WriteLine(kLogChannel, TimingLine(milliseconds));
  return summary;
}

RunSummary RunKinetics(Model& model, SolverIo& io, int Ntimes, CompartmentPass& pass) {
  KineticsRun run(model, io, Ntimes);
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
  return run.Finish(CompletedLine(n), n > kMaxSteps, t);
}

}  // namespace zarnel
