/*
 * RowCollector turns each report row of a run into numbers, and OnRunStart clears the rows so that
 * each run starts empty. CompareWithExact then compares two such collected runs cell by cell,
 * keeping each column's largest relative error.
 */
#include "driver/accuracy.h"

#include <cmath>
#include <cstdio>

#include "solver/csv_report.h"

namespace zarnel {

void RowCollector::OnRunStart(const RunStart& start) {
  run.columns = CsvColumns(start.model, start.nExc);
  run.rows.clear();
}

void RowCollector::OnReportRow(const ReportRow& row) { run.rows.push_back(CsvValues(row)); }

std::vector<QuantityError> CompareWithExact(const CollectedRun& stepping,
                                            const CollectedRun& exact) {
  std::vector<QuantityError> errors;
  // Only rows present in both runs are compared; any extra rows of the longer run are ignored.
  const std::size_t rows = std::min(stepping.rows.size(), exact.rows.size());
  // Column 0 is time and is skipped. Columns come from `exact`, and the same index c is used on
  // `stepping`, so both runs must have the same column layout.
  for (std::size_t c = 1; c < exact.columns.size(); ++c) {
    QuantityError worst;
    worst.quantity = exact.columns[c];
    // Row 0 holds the initial values in both runs.
    for (std::size_t r = 1; r < rows; ++r) {
      const double want = exact.rows[r][c];
      const double got = stepping.rows[r][c];
      // Written as !(>=) so that a NaN exact value is skipped as well as a small one.
      if (!(std::fabs(want) >= kSmallestCompared)) continue;
      const double relative = (got - want) / want;
      // The first comparable value is always taken; after that only a strictly larger magnitude
      // replaces it, so a tie keeps the earlier report time.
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
  // Example: 0.093 gives 9.3 and "%+.2g" prints "+9.3 %"; 0.25 gives 25 and "%+.1f" prints "+25.0
  // %".
  if (std::fabs(percent) >= 10) {
    std::snprintf(text, sizeof text, "%+.1f %%", percent);
  } else {
    std::snprintf(text, sizeof text, "%+.2g %%", percent);
  }
  return text;
}

}  // namespace zarnel
