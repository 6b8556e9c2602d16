#include "solver/result_files.h"

#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Width a source-group name is filled to in a column-header line.
constexpr int kHeaderNameWidth = 10;

std::string HeaderField(std::string_view name) {
  return " " + PadRight(name, kHeaderNameWidth);
}

// A number as the solver's summary lines show it: compact, no leading blanks.
std::string CompactText(std::string_view mask, double x) {
  return TrimLeft(FormatCompact(mask, x));
}

}  // namespace

std::string ResultPath(std::string_view modelName, std::string_view extension) {
  return "output\\" + TrimRight(modelName) + std::string(extension);
}

std::string LogFirstLine(std::string_view modelName) {
  return "Activities written to file: " + UpperCase(TrimRight(modelName) + ".act");
}

void WriteLogFirstLine(FileChannels& files, std::string_view modelName) {
  WriteLine(files, kLogChannel, LogFirstLine(modelName));
}

void WriteResultTitle(FileChannels& files, int channel) {
  for (const ResultFile& file : kResultFiles) {
    if (file.channel == channel) WriteLine(files, channel, file.title);
  }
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

std::string MillisecondsText(double milliseconds) {
  return CompactText("#####.##", milliseconds);
}

std::string TimingLine(double milliseconds) {
  return "Computational time (100s) = " + MillisecondsText(milliseconds) + " ms.";
}

std::string ActHeaderLine(const Model& model) {
  std::string line = " Time(d)   ";
  for (int j = 1; j <= model.Nsource; ++j) line += HeaderField(model.SourceList[j]);
  return line + "Total  ";
}

std::string U50HeaderLine(const Model& model, int nExc) {
  std::string line = " Time(d)   ";
  for (int j = 1; j <= model.Nsource - nExc; ++j) line += HeaderField(model.SourceList[j]);
  return line;
}

std::string ActRow(double t, std::span<const double> groupActivity, double Rtb) {
  std::string row = FormatField(kTimeMask, t);
  for (double a : groupActivity) row += FormatField(kValueMask, a);
  return row + FormatField(kValueMask, Rtb);
}

std::string U50Row(double t, std::span<const double> groupTransformations) {
  std::string row = FormatField(kTimeMask, t);
  for (double n : groupTransformations) row += FormatField(kValueMask, n);
  return row;
}

std::string ExtRow(double t, double Eu, double Ef, double Rlng, double Rtb) {
  return FormatField(kTimeMask, t) + FormatField(kValueMask, Eu) + FormatField(kValueMask, Ef) +
         FormatField(kValueMask, Rlng) + FormatField(kValueMask, Rtb);
}

void WriteLine(FileChannels& files, int channel, std::string_view line) {
  files.WriteText(channel, line);
  files.EndLine(channel);
}

}  // namespace zarnel
