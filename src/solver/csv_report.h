// The CSV result file output/NAME.csv: the numbers of the .act, .u50 and
// .ext rows at full precision, one record per report row, for spreadsheets
// and scripts. Columns: time_d; A:GROUP for every source group and A:Total
// (fraction of intake); U:GROUP for every group but the excretion groups
// (nuclear transformations per Bq of intake); E_u_per_d and E_f_per_d
// (fraction of intake per day); R_lng and R_tb (fraction of intake).
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "solver/report.h"
#include "text/csv.h"
#include "text/line_sink.h"

namespace zarnel {

// The column names for the model's source groups (as read, SourceList
// 1..Nsource), the last nExc of them the excretion groups.
std::vector<std::string> CsvColumns(const Model& model, int nExc);

// The numbers of one row, in the order of CsvColumns.
std::vector<double> CsvValues(const ReportRow& row);

// Writes the header at the start of the run and a record per report row,
// through a CsvWriter on `sink`. A run whose body is exhausted ends before
// its last report time (the result files end there, as they always have);
// the CSV still gets a record at each later report time, at that time, the
// body's activities and flows 0 and what was excreted and transformed held
// (the last row's numbers, in which the body is already 0).
class CsvReport : public ReportListener {
 public:
  explicit CsvReport(LineSink& sink) : csv_(sink) {}
  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;

 private:
  CsvWriter csv_;
  std::vector<double> times_;  // the run's report times (days)
};

}  // namespace zarnel
