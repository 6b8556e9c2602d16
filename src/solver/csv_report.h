// The CSV result file output/NAME.csv: the numbers of the .act, .u50 and
// .ext rows at full precision, one record per report row, for spreadsheets
// and scripts. Columns: time_d; A:GROUP for every source group and A:Total
// (fraction of intake); U:GROUP for every group but the excretion groups
// (nuclear transformations per Bq of intake); E_u_per_d and E_f_per_d
// (fraction of intake per day); R_lng and R_tb (fraction of intake).
#pragma once

#include <string>
#include <vector>

#include "solver/solver.h"
#include "text/file_channel.h"

namespace zarnel {

// The column names for the model's source groups (as read, SourceList
// 1..Nsource), the last nExc of them the excretion groups.
std::vector<std::string> CsvColumns(const Model& model, int nExc);

// The numbers of one row, in the order of CsvColumns.
std::vector<double> CsvValues(const ReportRow& row);

// Writes the header at the start of the run and a record per report row on
// `channel`, each record in one write; passes every row on to `next` too.
class CsvReport : public ReportListener {
 public:
  CsvReport(FileChannels& files, int channel, ReportListener* next = nullptr)
      : files_(files), channel_(channel), next_(next) {}
  void OnRunStart(const Model& model, int nExc) override;
  void OnReportRow(const ReportRow& row) override;

 private:
  FileChannels& files_;
  int channel_;
  ReportListener* next_;
};

}  // namespace zarnel
