// Tables that users bring as CSV text (RFC 4180): measurements, coefficient
// tables, region maps. A header row names the columns; every record keeps
// the line it starts on, so that a message can name it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace zarnel {

struct CsvTable {
  struct Record {
    int line = 0;                     // 1-based line of the record's first field
    std::vector<std::string> fields;  // one per header column
  };
  std::vector<std::string> header;  // column names, blanks around them removed
  int header_line = 0;              // 1-based line of the header row
  std::vector<Record> records;      // in file order

  // Index of the column named `name` (exact bytes), or -1.
  int Column(std::string_view name) const;
};

// Reads CSV text. Fields are separated by commas; a field in double quotes
// may hold commas, line ends and doubled quotes. LF, CR LF and CR end a
// record; a UTF-8 byte-order mark at the start is skipped; blank lines and
// lines whose first character is '#' are skipped (comments). Blanks and TABs
// around an unquoted field are removed. Refused, naming `file` and the line:
// no header, an empty or repeated column name, a record with more or fewer
// fields than the header, a quote that is never closed, text after a
// closing quote, a NUL byte.
Result<CsvTable> ReadCsv(std::string_view text, std::string_view file);

}  // namespace zarnel
