#include "driver/accuracy.h"

#include <cmath>
#include <cstdio>

#include "solver/csv_report.h"
#include "solver/exact_kinetics.h"
#include "solver/solver.h"

namespace zarnel {

void RowCollector::OnRunStart(const RunStart& start) {
  model_ = std::make_unique<Model>(start.model);
  run.columns = CsvColumns(start.model, start.nExc);
  run.rows.clear();
}

void RowCollector::OnReportRow(const ReportRow& row) { run.rows.push_back(CsvValues(row)); }

std::optional<CollectedRun> RunQuietly(const Model& model, bool exact,
                                       std::optional<InputError>* error) {
  auto copy = std::make_unique<Model>(model);
  RowCollector collector;
  RunSummary summary;
  if (exact) {
    Result<RunSummary> result = SolveKineticsExact(*copy, copy->Ntimes, collector);
    if (!result) {
      if (error != nullptr) *error = result.error();
      return std::nullopt;
    }
    summary = *result;
  } else {
    summary = SolveKinetics(*copy, copy->Ntimes, collector);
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
