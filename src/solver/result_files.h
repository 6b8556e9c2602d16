// The layout of the run's four result files: the run log (channel 1) and the
// activity (.act), transformation (.u50) and excretion (.ext) files
// (channels 2, 3, 4). Every row number goes through a FormatField mask; the
// activity chart reads the .act rows back by character position.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "model/model.h"
#include "solver/report.h"
#include "text/file_channel.h"
#include "text/line_sink.h"
#include "text/result_path.h"

namespace zarnel {

// Mask of every time in a row (9 characters).
inline constexpr std::string_view kTimeMask = "##.##^^^^";
// Mask of every other value in a row (11 characters).
inline constexpr std::string_view kValueMask = "##.####^^^^";

inline constexpr std::string_view kLogExtension = ".log";

// One of the three result files: its channel, extension and title line.
struct ResultFile {
  int channel;
  std::string_view extension;
  std::string_view title;
};

// The .act, .u50 and .ext files in the order the driver creates them.
inline constexpr std::array<ResultFile, 3> kResultFiles = {{
    {kActChannel, ".act", "Fractional Activity as function of time(d)"},
    {kU50Channel, ".u50", "Nuclear transformation per Bq intakeas as function of time(d)"},
    {kExtChannel, ".ext", "Urinary and Fecal Excretion rates (/d) as function of time(d)"},
}};

// Column-header line of the .ext file.
inline constexpr std::string_view kExtHeaderLine =
    "  Time(d)   E_u(t)     E_f(t)     R_lng(t)   R_tb(t)";

// The solver's log lines that carry no number.
inline constexpr std::string_view kExhaustedLine = "Compartments are exhausted, quit.";
inline constexpr std::string_view kEndOfTimesLine = "End of time steps; computations halted.";
// The log line that names the exact solution where the stepping run gives
// its step count.
inline constexpr std::string_view kExactCompletedLine =
    "Calculations completed by the exact solution.";

// Line 1 of the run log: "Activities written to file: MODEL1.ACT".
std::string LogFirstLine(std::string_view model_name);

// The solver's first log line "Total number of transfers = 9 ".
std::string TransferCountLine(int OutflowTotal);
// "Calculations completed 123 time." for the step number n.
std::string CompletedLine(int n);
// "Data reporte for 5 times." for the number of rows in each result file.
std::string ReportedLine(int rows);
// "Computational time (100s) = 12.5 ms." for the elapsed milliseconds.
std::string TimingLine(double milliseconds);
// The elapsed milliseconds as the timing lines show them ("12.5").
std::string MillisecondsText(double milliseconds);

// Column-header line of the .act file: " Time(d)   ", one field per source
// group 1..Nsource, "Total  ".
std::string ActHeaderLine(const Model& model);
// Column-header line of the .u50 file: the source groups 1..Nsource - nExc.
std::string U50HeaderLine(const Model& model, int nExc);

// .act row: time (days), the activity of each group, then R_tb.
std::string ActRow(double t, std::span<const double> group_activity, double R_tb);
// .u50 row: time (days), the nuclear transformations of each group.
std::string U50Row(double t, std::span<const double> group_transformations);
// .ext row: time (days), E_u and E_f (per day), R_lng and R_tb.
std::string ExtRow(double t, double E_u, double E_f, double R_lng, double R_tb);

// Writes a run into its result files as it is told it: the number of
// transfers into the log at the start; the column headings, the time-0 row
// and a row per report into the .act, .u50 and .ext files; and into the log
// how the run ended, the number of rows and the time it took.
class ResultFilesWriter : public ReportListener {
 public:
  // Where each file's lines go.
  struct Files {
    LineSink& log;
    LineSink& act;
    LineSink& u50;
    LineSink& ext;
  };
  explicit ResultFilesWriter(Files files) : files_(files) {}

  void OnRunStart(const RunStart& start) override;
  void OnReportRow(const ReportRow& row) override;
  void OnRunEnd(RunEnd& end) override;

 private:
  Files files_;
};

}  // namespace zarnel
