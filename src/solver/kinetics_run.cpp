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

namespace zarnel {

namespace {

// Lung source groups, in look-up order.
constexpr std::array<std::string_view, 8> kLungGroups = {"ai",      "bbe-gel", "bbe-sol", "bbe-seq",
                                                         "bbi-gel", "bbi-sol", "bbi-seq", "ln-th"};
constexpr std::string_view kBladderGroup = "ub_cont";
constexpr std::string_view kLowerLargeIntestineGroup = "lli_cont";

// Urinary excretion rate per unit of bladder-content activity (per day).
constexpr double kBladderFactor = 12.0;

// A step reports when its end time t (days) satisfies t > TimeGrid[k] - tol.
// The tolerance is a 32-bit float constant, 9.99999974737875e-06 day; it is
// widened to 64 bits and the subtraction and comparison are made in 64 bits.
constexpr float kReportTolerance = 1e-5f;

// Axis limits of the live retention chart, as 32-bit floats.
constexpr RetentionLimits kChartLimits = {0.01f, 110000.0f, 1.1e-5f, 1.0f};

// The quantities of one report row.
struct Report {
  Table<double, kMaxSources> SourceActivity{};  // slot 0 stays 0
  Table<double, kMaxSources> SourceTransformations{};
  double R_tb = 0;
  double R_lng = 0;
  double E_u = 0;
  double E_f = 0;
};

// The groups the report refers to by name; 0 for a group the model lacks.
struct NamedGroups {
  int bladder = 0;
  int lli = 0;
  std::array<int, kLungGroups.size()> LungSources{};
  int n_lung = 0;
};

NamedGroups FindNamedGroups(const Model& model, Screen& screen) {
  const std::span<const std::string> sources(model.SourceList);
  NamedGroups groups;
  groups.bladder = invect(screen, sources, kBladderGroup, model.Nsource);
  groups.lli = invect(screen, sources, kLowerLargeIntestineGroup, model.Nsource);
  for (std::string_view lung : kLungGroups) {
    const int group = invect(screen, sources, lung, model.Nsource);
    if (group != 0) groups.LungSources[groups.n_lung++] = group;
  }
  return groups;
}

// The excretion compartments, and the cumulative transformations the pass
// adds to.
PassSetup SetUpPass(const Model& model, Screen& screen, std::span<double> Transformations) {
  const std::span<const std::string> names(model.NameList);
  PassSetup setup;
  setup.Transformations = Transformations;
  setup.excreta = invect(screen, names, "excreta", model.Ncomp);
  setup.urine = invect(screen, names, "urine", model.Ncomp);
  setup.feces = invect(screen, names, "feces", model.Ncomp);
  setup.nExc = (setup.excreta != 0) + (setup.urine != 0) + (setup.feces != 0);
  return setup;
}

// The rows of the .act, .u50 and .ext files: at each report time the
// quantities of the groups and the body, formed from the model's activities
// and the cumulative transformations, one row to each file.
class ReportRows {
 public:
  ReportRows(const Model& model, FileChannels& files, const NamedGroups& groups,
             std::span<const double> Transformations, int nExc)
      : model_(model),
        files_(files),
        groups_(groups),
        transformations_(Transformations),
        n_exc_(nExc) {}

  // The column-header line and the row of time t (days) in each file.
  void WriteFirst(double t) {
    Form();
    files_.WriteLine(kActChannel, ActHeaderLine(model_));
    files_.WriteLine(kActChannel, ActRowText(t));
    files_.WriteLine(kU50Channel, U50HeaderLine(model_, n_exc_));
    files_.WriteLine(kU50Channel, U50RowText(t));
    files_.WriteLine(kExtChannel, kExtHeaderLine);
    files_.WriteLine(kExtChannel, ExtRowText(t));
  }

  // The row of time t (days) in each file; returns its R_tb.
  double Write(double t) {
    Form();
    files_.WriteLine(kActChannel, ActRowText(t));
    files_.WriteLine(kU50Channel, U50RowText(t));
    files_.WriteLine(kExtChannel, ExtRowText(t));
    return report_.R_tb;
  }

 private:
  void Form() {
    for (int j = 1; j <= model_.Nsource; ++j) {
      const auto& members = model_.SourceMembers[j];
      double activity = 0;
      double transformations = 0;
      for (int i = 1; i <= members[0]; ++i) {
        activity = activity + model_.Activity[members[i]];
        transformations = transformations + transformations_[members[i]];
      }
      report_.SourceActivity[j] = activity;
      report_.SourceTransformations[j] = transformations;
    }
    report_.R_tb = 0;
    for (int j = 1; j <= model_.Nsource - n_exc_; ++j)
      report_.R_tb = report_.R_tb + report_.SourceActivity[j];
    report_.R_lng = 0;
    for (int i = 0; i < groups_.n_lung; ++i)
      report_.R_lng = report_.R_lng + report_.SourceActivity[groups_.LungSources[i]];
    report_.E_u = report_.SourceActivity[groups_.bladder] * kBladderFactor;
    report_.E_f = report_.SourceActivity[groups_.lli];
  }

  std::string ActRowText(double t) const {
    return ActRow(t, std::span(report_.SourceActivity).subspan(1, model_.Nsource), report_.R_tb);
  }
  std::string U50RowText(double t) const {
    const int columns = std::max(model_.Nsource - n_exc_, 0);
    return U50Row(t, std::span(report_.SourceTransformations).subspan(1, columns));
  }
  std::string ExtRowText(double t) const {
    return ExtRow(t, report_.E_u, report_.E_f, report_.R_lng, report_.R_tb);
  }

  const Model& model_;
  FileChannels& files_;
  NamedGroups groups_;
  std::span<const double> transformations_;
  int n_exc_;
  Report report_;
};

// The progress lines on the console: "Computations started:", then the time
// post intake, overwritten in place at every report time.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(Screen& screen) : screen_(screen) {
    screen_.ScreenLineEnd();
    screen_.PrintLine("Computations started:");
    screen_.ScreenText(" Time (d) post intake =");
    screen_.ScreenNumber(0);
    screen_.ScreenLineEnd();
    // The row the line stands on now that it has been ended.
    row_ = screen_.CursorRow() - 1;
  }

  // The report time t (days) in place of the one before.
  void Show(double t) {
    screen_.MoveCursor(row_, kProgressColumn);
    screen_.ScreenText(FormatField(kTimeMask, t));
    screen_.ScreenLineEnd();
  }

 private:
  // Column of the progress value in the progress row (from 1).
  static constexpr int kProgressColumn = 25;

  Screen& screen_;
  int row_ = 0;
};

// The end of the run on the console and in the log: the step n whose stop
// test ended it (kMaxSteps + 1 when none did), the number k of rows in each
// result file, and the time the run took.
void ReportCompletion(SolverIo& io, int n, int k, RunTimer& timer) {
  io.screen.PrintLine(" Calculations completed:");
  io.files.WriteLine(kLogChannel, CompletedLine(n));
  io.files.WriteLine(kLogChannel, ReportedLine(k));
  const double milliseconds = static_cast<double>(timer.Elapsed()) * 1000;
  io.screen.PrintLine(" System solved in " + MillisecondsText(milliseconds) + " ms");
  io.files.WriteLine(kLogChannel, TimingLine(milliseconds));
}

}  // namespace

double StepLength(const Model& model, int n) {
  for (int i = 1; i <= kStepBounds; ++i) {
    if (n <= model.StepBound[i]) return model.StepSize[i];
  }
  return model.StepSize[kStepSizes];
}

void RunKinetics(Model& model, SolverIo& io, int Ntimes, CompartmentPass& pass) {
  // TimeGrid holds at most kMaxTimes report times.
  Ntimes = std::min(Ntimes, kMaxTimes);
  io.files.WriteLine(kLogChannel, TransferCountLine(model.OutflowTotal));

  const NamedGroups groups = FindNamedGroups(model, io.screen);
  Table<double, kMaxCompartments> Transformations{};
  const PassSetup setup = SetUpPass(model, io.screen, Transformations);
  ReportRows rows(model, io.files, groups, Transformations, setup.nExc);

  double t = 0;
  for (int m = 1; m <= model.Ncomp; ++m) {
    model.Activity[m] = model.Ao[m];
    Transformations[m] = 0;
  }
  ProgressDisplay progress(io.screen);
  rows.WriteFirst(t);

  RunTimer timer(io.clock);
  timer.Start();
  OpenRetentionChart(io.chart, kChartLimits.xmin, kChartLimits.xmax, kChartLimits.ymin,
                     kChartLimits.ymax);

  pass.Begin(model, setup);
  int k = 1;
  int n = 1;
  for (; n <= kMaxSteps; ++n) {
    const double dt = StepLength(model, n);
    t = t + dt;
    pass.Advance(dt, t);
    if (!(t > model.TimeGrid[k] - static_cast<double>(kReportTolerance))) continue;

    progress.Show(t);
    const double R_tb = rows.Write(t);
    k = k + 1;
    if (pass.BodySum() == 0) {
      io.files.WriteLine(kLogChannel, kExhaustedLine);
      break;
    }
    if (k > Ntimes) {
      io.files.WriteLine(kLogChannel, kEndOfTimesLine);
      break;
    }
    PlotRetentionPoint(io.chart, kChartLimits, t, R_tb);
  }
  ReportCompletion(io, n, k, timer);
}

}  // namespace zarnel
