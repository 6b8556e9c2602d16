/*
 * Builds the text of the log and of the .act, .u50 and .ext lines. ResultFilesWriter writes that
 * text as the run reports it: the transfer count and the column headers at the start, then one
 * line per file for each row, then the log's closing lines. Numbers in rows go through kTimeMask
 * or kValueMask. Numbers in summary lines have their leading blanks trimmed.
 */
#include "solver/result_files.h"

#include <algorithm>

#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Width a source-group name is filled to in a column-header line.
constexpr int kHeaderNameWidth = 10;

// A blank, then the name filled on the right to kHeaderNameWidth, so that each group's header
// field has the same width.
std::string HeaderField(std::string_view name) { return " " + PadRight(name, kHeaderNameWidth); }

// A number as the solver's summary lines show it: compact, no leading blanks.
std::string CompactText(std::string_view mask, double x) {
  // FormatCompact's output may begin with blanks; TrimLeft removes them so the number follows the
  // text directly.
  return TrimLeft(FormatCompact(mask, x));
}

}  // namespace

std::string LogFirstLine(std::string_view model_name) {
  // Trailing blanks of the name are dropped before ".act" is added, and the whole file name is
  // upper-cased: "model1 " gives "MODEL1.ACT".
  return "Activities written to file: " + UpperCase(TrimRight(model_name) + ".act");
}

std::string TransferCountLine(int OutflowTotal) {
  return "Total number of transfers =" + NumberText(OutflowTotal) + " ";
}

std::string CompletedLine(int n) {
  return "Calculations completed " + CompactText("######", n) + " time.";
}

std::string ReportedLine(int rows) {
  return "Data reporte for " + CompactText("####", rows) + " times.";
}

std::string MillisecondsText(double milliseconds) { return CompactText("#####.##", milliseconds); }

std::string TimingLine(double milliseconds) {
  return "Computational time (100s) = " + MillisecondsText(milliseconds) + " ms.";
}

std::string ActHeaderLine(const Model& model) {
  std::string line = " Time(d)   ";
  // One header field for each source group, in SourceList order from 1 to Nsource.
  for (int j = 1; j <= model.Nsource; ++j) line += HeaderField(model.SourceList[j]);
  return line + "Total  ";
}

std::string U50HeaderLine(const Model& model, int nExc) {
  std::string line = " Time(d)   ";
  // The last nExc groups, the excretion groups, get no column here, matching the row that
  // OnReportRow writes to .u50.
  for (int j = 1; j <= model.Nsource - nExc; ++j) line += HeaderField(model.SourceList[j]);
  return line;
}

std::string ActRow(double t, std::span<const double> group_activity, double R_tb) {
  std::string row = FormatField(kTimeMask, t);
  // Each group's activity in span order, then R_tb as the final column, under the "Total" header.
  for (double a : group_activity) row += FormatField(kValueMask, a);
  return row + FormatField(kValueMask, R_tb);
}

std::string U50Row(double t, std::span<const double> group_transformations) {
  std::string row = FormatField(kTimeMask, t);
  for (double n : group_transformations) row += FormatField(kValueMask, n);
  return row;
}

std::string ExtRow(double t, double E_u, double E_f, double R_lng, double R_tb) {
  return FormatField(kTimeMask, t) + FormatField(kValueMask, E_u) + FormatField(kValueMask, E_f) +
         FormatField(kValueMask, R_lng) + FormatField(kValueMask, R_tb);
}

void ResultFilesWriter::OnRunStart(const RunStart& start) {
  files_.log.Line(TransferCountLine(start.model.OutflowTotal));
  files_.act.Line(ActHeaderLine(start.model));
  files_.u50.Line(U50HeaderLine(start.model, start.nExc));
  files_.ext.Line(kExtHeaderLine);
}

void ResultFilesWriter::OnReportRow(const ReportRow& row) {
  files_.act.Line(ActRow(row.t, row.SourceActivity, row.R_tb));
  // The transformations of every group but the excretion groups, the last nExc.
  const int groups = static_cast<int>(row.SourceTransformations.size());
  // The count is clamped at 0, so an nExc at or above the group count leaves only the time in the
  // row. For example, 5 groups with nExc 2 keep the first 3.
  const auto body_groups = static_cast<std::size_t>(std::max(groups - row.nExc, 0));
  files_.u50.Line(U50Row(row.t, row.SourceTransformations.first(body_groups)));
  files_.ext.Line(ExtRow(row.t, row.E_u, row.E_f, row.R_lng, row.R_tb));
}

void ResultFilesWriter::OnRunEnd(RunEnd& end) {
  const RunSummary& summary = end.summary;
  // When exhausted is set, only kExhaustedLine is written, even if times_used_up is also set. When
  // neither is set, no line is written here.
  if (summary.exhausted) {
    files_.log.Line(kExhaustedLine);
  } else if (summary.times_used_up) {
    files_.log.Line(kEndOfTimesLine);
  }
  // An exact run names the exact solution instead of a step count. Both kinds of run then log the
  // row count and end.milliseconds as the listeners received it.
  files_.log.Line(summary.exact ? std::string(kExactCompletedLine) : CompletedLine(summary.steps));
  files_.log.Line(ReportedLine(summary.rows));
  files_.log.Line(TimingLine(end.milliseconds));
}

}  // namespace zarnel
