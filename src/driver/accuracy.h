// The accuracy of the stepping solution, measured against the exact
// solution of the same model: for `zarnel check` and for the warning after
// a stepping `zarnel run`.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "solver/report.h"

namespace zarnel {

// A run's report rows as numbers: the CSV columns and values (time_d first).
struct CollectedRun {
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;
  RunSummary summary;
};

// Keeps the report rows of a run as numbers.
class RowCollector : public ReportListener {
 public:
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;

  CollectedRun run;
};

// Values below this (fraction of intake, or transformations per Bq) are too
// small for a relative error to mean anything.
inline constexpr double kSmallestCompared = 1e-12;

// The worst relative error of one quantity of the stepping run against the
// exact run, and where (the report time it belongs to).
struct QuantityError {
  std::string quantity;  // the CSV column, e.g. "E_u_per_d", "A:Total"
  double relative = 0;   // (stepping - exact) / exact
  double time_d = 0;     // the report time (days)
  double stepping = 0;
  double exact = 0;
  bool compared = false;  // some exact value was large enough to compare
};

// Compares row k of `stepping` with row k of `exact` (whose times are the
// report times), k >= 1, for every value whose exact value is at least
// kSmallestCompared in magnitude; one entry per quantity, in column order.
std::vector<QuantityError> CompareWithExact(const CollectedRun& stepping,
                                            const CollectedRun& exact);

// "+9.3 %", "-0.012 %": a relative error as a signed percentage with two or
// three significant digits.
std::string PercentText(double relative);

}  // namespace zarnel
