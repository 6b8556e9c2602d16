#include "driver/accuracy.h"

#include <cmath>
#include <cstdio>

#include "driver/headless_kits.h"
#include "plot/chart_device.h"
#include "plot/drawing.h"
#include "solver/csv_report.h"
#include "solver/exact_kinetics.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/screen.h"

namespace zarnel {

namespace {

// A clock that stands still: the run timer of a quiet run measures nothing.
class StillClock : public Clock {
 public:
  TimeOfDay LocalTimeOfDay() override { return {}; }
};

}  // namespace

void RowCollector::OnRunStart(const Model& model, int nExc) {
  model_ = std::make_unique<Model>(model);
  run.columns = CsvColumns(model, nExc);
  run.rows.clear();
}

void RowCollector::OnReportRow(const ReportRow& row) { run.rows.push_back(CsvValues(row)); }

std::optional<CollectedRun> RunQuietly(const Model& model, bool exact,
                                       std::optional<InputError>* error) {
  auto copy = std::make_unique<Model>(model);
  Screen screen;
  HeadlessConsoleKit console(nullptr);
  RecordingGraphics graphics;
  StillClock clock;
  ChartDevice chart{console, graphics, screen};
  // No channel is open: every line meant for a file is dropped.
  FileSystem fs;
  FileChannels files(fs);
  RowCollector collector;
  SolverIo io{screen, files, chart, clock, &collector};
  RunSummary summary;
  if (exact) {
    ExactRunResult result = SolveKineticsExact(*copy, io, copy->Ntimes);
    if (result.error) {
      if (error != nullptr) *error = result.error;
      return std::nullopt;
    }
    summary = result.summary;
  } else {
    summary = SolveKinetics(*copy, io, copy->Ntimes);
  }
  collector.run.summary = summary;
  return std::move(collector.run);
}

std::vector<QuantityError> CompareWithExact(const CollectedRun& stepping,
                                            const CollectedRun& exact) {
  std::vector<QuantityError> errors;
  const std::size_t rows = std::min(stepping.rows.size(), exact.rows.size());
  for (std::size_t c = 1; c < exact.columns.size(); ++c) {
    QuantityError worst;
    worst.quantity = exact.columns[c];
    // Row 0 holds the initial values in both runs.
    for (std::size_t r = 1; r < rows; ++r) {
      const double want = exact.rows[r][c];
      const double got = stepping.rows[r][c];
      if (!(std::fabs(want) >= kSmallestCompared)) continue;
      const double relative = (got - want) / want;
      if (!worst.compared || std::fabs(relative) > std::fabs(worst.relative)) {
        worst.compared = true;
        worst.relative = relative;
        worst.time_d = exact.rows[r][0];
        worst.stepping = got;
        worst.exact = want;
      }
    }
    errors.push_back(worst);
  }
  return errors;
}

std::string PercentText(double relative) {
  const double percent = relative * 100;
  char text[32];
  if (std::fabs(percent) >= 10) {
    std::snprintf(text, sizeof text, "%+.1f %%", percent);
  } else {
    std::snprintf(text, sizeof text, "%+.2g %%", percent);
  }
  return text;
}

}  // namespace zarnel
