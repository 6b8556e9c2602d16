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

// Column of the progress value in the progress row (from 1).
constexpr int kProgressColumn = 25;

// The quantities of one report row.
struct Report {
  Table<double, kMaxSources> SourceActivity{};  // slot 0 stays 0
  Table<double, kMaxSources> SourceTransformations{};
  double R_tb = 0;
  double R_lng = 0;
  double E_u = 0;
  double E_f = 0;
};

// The groups and compartments the report refers to by name.
struct NamedGroups {
  int bladder = 0;
  int lli = 0;
  std::array<int, kLungGroups.size()> LungSources{};
  int n_lung = 0;
};

void FormReport(const Model& model, std::span<const double> Transformations,
                const NamedGroups& groups, int nExc, Report& report) {
  for (int j = 1; j <= model.Nsource; ++j) {
    const auto& members = model.SourceMembers[j];
    double activity = 0;
    double transformations = 0;
    for (int i = 1; i <= members[0]; ++i) {
      activity = activity + model.Activity[members[i]];
      transformations = transformations + Transformations[members[i]];
    }
    report.SourceActivity[j] = activity;
    report.SourceTransformations[j] = transformations;
  }
  report.R_tb = 0;
  for (int j = 1; j <= model.Nsource - nExc; ++j)
    report.R_tb = report.R_tb + report.SourceActivity[j];
  report.R_lng = 0;
  for (int i = 0; i < groups.n_lung; ++i)
    report.R_lng = report.R_lng + report.SourceActivity[groups.LungSources[i]];
  report.E_u = report.SourceActivity[groups.bladder] * kBladderFactor;
  report.E_f = report.SourceActivity[groups.lli];
}

std::string ActRowOf(const Model& model, double t, const Report& report) {
  return ActRow(t, std::span(report.SourceActivity).subspan(1, model.Nsource), report.R_tb);
}

std::string U50RowOf(const Model& model, double t, const Report& report, int nExc) {
  const int columns = std::max(model.Nsource - nExc, 0);
  return U50Row(t, std::span(report.SourceTransformations).subspan(1, columns));
}

std::string ExtRowOf(double t, const Report& report) {
  return ExtRow(t, report.E_u, report.E_f, report.R_lng, report.R_tb);
}

}  // namespace

double StepLength(const Model& model, int n) {
  for (int i = 1; i <= kStepBounds; ++i) {
    if (n <= model.StepBound[i]) return model.StepSize[i];
  }
  return model.StepSize[kStepSizes];
}

void RunKinetics(Model& model, SolverIo& io, int Ntimes, CompartmentPass& pass) {
  Screen& screen = io.screen;
  FileChannels& files = io.files;
  // TimeGrid holds at most kMaxTimes report times.
  Ntimes = std::min(Ntimes, kMaxTimes);

  files.WriteLine(kLogChannel, TransferCountLine(model.OutflowTotal));

  const std::span<const std::string> sources(model.SourceList);
  const std::span<const std::string> names(model.NameList);
  NamedGroups groups;
  groups.bladder = invect(screen, sources, kBladderGroup, model.Nsource);
  groups.lli = invect(screen, sources, kLowerLargeIntestineGroup, model.Nsource);
  for (std::string_view lung : kLungGroups) {
    const int group = invect(screen, sources, lung, model.Nsource);
    if (group != 0) groups.LungSources[groups.n_lung++] = group;
  }
  Table<double, kMaxCompartments> Transformations{};
  PassSetup setup;
  setup.Transformations = Transformations;
  setup.excreta = invect(screen, names, "excreta", model.Ncomp);
  setup.urine = invect(screen, names, "urine", model.Ncomp);
  setup.feces = invect(screen, names, "feces", model.Ncomp);
  setup.nExc = (setup.excreta != 0) + (setup.urine != 0) + (setup.feces != 0);
  const int nExc = setup.nExc;

  double t = 0;
  for (int m = 1; m <= model.Ncomp; ++m) {
    model.Activity[m] = model.Ao[m];
    Transformations[m] = 0;
  }

  screen.ScreenLineEnd();
  screen.PrintLine("Computations started:");
  screen.ScreenText(" Time (d) post intake =");
  screen.ScreenNumber(t);
  screen.ScreenLineEnd();
  // The row the line stands on now that it has been ended.
  const int progress_row = screen.CursorRow() - 1;

  Report report;
  FormReport(model, Transformations, groups, nExc, report);
  files.WriteLine(kActChannel, ActHeaderLine(model));
  files.WriteLine(kActChannel, ActRowOf(model, t, report));
  files.WriteLine(kU50Channel, U50HeaderLine(model, nExc));
  files.WriteLine(kU50Channel, U50RowOf(model, t, report, nExc));
  files.WriteLine(kExtChannel, kExtHeaderLine);
  files.WriteLine(kExtChannel, ExtRowOf(t, report));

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

    screen.MoveCursor(progress_row, kProgressColumn);
    screen.ScreenText(FormatField(kTimeMask, t));
    screen.ScreenLineEnd();
    FormReport(model, Transformations, groups, nExc, report);
    files.WriteLine(kActChannel, ActRowOf(model, t, report));
    files.WriteLine(kU50Channel, U50RowOf(model, t, report, nExc));
    files.WriteLine(kExtChannel, ExtRowOf(t, report));
    k = k + 1;
    if (pass.BodySum() == 0) {
      files.WriteLine(kLogChannel, kExhaustedLine);
      break;
    }
    if (k > Ntimes) {
      files.WriteLine(kLogChannel, kEndOfTimesLine);
      break;
    }
    PlotRetentionPoint(io.chart, kChartLimits, t, report.R_tb);
  }
  // n is the step whose stop test ended the run, or kMaxSteps + 1.

  screen.PrintLine(" Calculations completed:");
  files.WriteLine(kLogChannel, CompletedLine(n));
  files.WriteLine(kLogChannel, ReportedLine(k));
  const double milliseconds = static_cast<double>(timer.Elapsed()) * 1000;
  screen.PrintLine(" System solved in " + MillisecondsText(milliseconds) + " ms");
  files.WriteLine(kLogChannel, TimingLine(milliseconds));
}

}  // namespace zarnel
