#include "solver/csv_report.h"

#include <algorithm>

#include "text/cp437.h"
#include "text/csv.h"

namespace zarnel {

std::vector<std::string> CsvColumns(const Model& model, int nExc) {
  std::vector<std::string> columns = {"time_d"};
  for (int j = 1; j <= model.Nsource; ++j) columns.push_back("A:" + model.SourceList[j]);
  columns.emplace_back("A:Total");
  for (int j = 1; j <= model.Nsource - nExc; ++j) columns.push_back("U:" + model.SourceList[j]);
  for (const char* name : {"E_u_per_d", "E_f_per_d", "R_lng", "R_tb"}) columns.emplace_back(name);
  return columns;
}

std::vector<double> CsvValues(const ReportRow& row) {
  std::vector<double> values = {row.t};
  values.insert(values.end(), row.SourceActivity.begin(), row.SourceActivity.end());
  values.push_back(row.R_tb);
  const std::size_t body_groups =
      row.SourceTransformations.size() - static_cast<std::size_t>(row.nExc);
  values.insert(values.end(), row.SourceTransformations.begin(),
                row.SourceTransformations.begin() + static_cast<std::ptrdiff_t>(body_groups));
  values.insert(values.end(), {row.E_u, row.E_f, row.R_lng, row.R_tb});
  return values;
}

void CsvReport::OnRunStart(const RunStart& start) {
  // The CSV file is UTF-8, as every file and message of the program but the
  // legacy result files: the model's names are code page 437.
  std::vector<std::string> columns = CsvColumns(start.model, start.nExc);
  for (std::string& column : columns) column = Cp437ToUtf8(column);
  csv_.Header(columns);
  times_.clear();
  const int count = std::min(start.model.Ntimes, kMaxTimes);
  for (int k = 1; k <= count; ++k) times_.push_back(start.model.TimeGrid[k]);
}

void CsvReport::OnReportRow(const ReportRow& row) {
  std::vector<double> values = CsvValues(row);
  csv_.Row(values);
  // A last row before the last report time: the body is exhausted.
  if (!row.last || row.number <= 0) return;
  for (auto k = static_cast<std::size_t>(row.number); k < times_.size(); ++k) {
    values[0] = times_[k];
    csv_.Row(values);
  }
}

}  // namespace zarnel
