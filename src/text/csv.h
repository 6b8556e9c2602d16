// CSV text (RFC 4180): fields separated by commas, a field quoted when it
// holds a comma, a quote, CR or LF (quotes doubled inside), records ended
// by LF.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/line_sink.h"

namespace zarnel {

// A text field, quoted when it needs to be.
std::string CsvField(std::string_view text);

// A number at full precision: the shortest text that reads back to the
// same double ("0.1", "1e-05", "123456.789"); "nan", "inf" and "-inf" for
// the values that are not finite.
std::string CsvNumber(double x);

// One record of fields already made (CsvField, CsvNumber), with its LF.
std::string CsvRecord(std::span<const std::string> fields);

// Writes a table of numbers as CSV lines: a header of column names, then a
// line of numbers per row (CsvField, CsvNumber), each line to the sink
// whole. The sink adds the line ends (an LF for a CSV file).
class CsvWriter {
 public:
  explicit CsvWriter(LineSink& sink) : sink_(sink) {}
  void Header(std::span<const std::string> columns);
  void Row(std::span<const double> values);

 private:
  LineSink& sink_;
};

}  // namespace zarnel
