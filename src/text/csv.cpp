/*
 * Turns text and numbers into CSV fields and lines: CsvRecord joins finished fields and adds its
 * own LF, while CsvWriter quotes names or formats numbers and hands each line, without an end, to
 * its LineSink.
 */
#include "text/csv.h"

#include <charconv>
#include <cmath>

namespace zarnel {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Each quote is doubled: a"b becomes "a""b" inside the outer quotes.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvNumber(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buffer[32];
  // Without a format, to_chars gives the shortest text that reads back to the same double.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

std::string CsvRecord(std::span<const std::string> fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    record += fields[i];
  }
  return record + '\n';
}

void CsvWriter::Header(std::span<const std::string> columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(columns[i]);
  }
  sink_.Line(line);
}

void CsvWriter::Row(std::span<const double> values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvNumber(values[i]);
  }
  sink_.Line(line);
}

}  // namespace zarnel
