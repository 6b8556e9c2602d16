/*
 * Parses CSV text into a header and records: a Scanner walks the text once, keeping a byte
 * position and the current line number, and hands ReadCsv one record of fields at a time. ReadCsv
 * strips a byte-order mark, takes the first record as the header, refuses empty or repeated names,
 * then checks each later record against the header's width. Every error carries the file and a
 * line from the scanner.
 */
#include "text/csv_reader.h"

#include <algorithm>

namespace zarnel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits CSV text into records of fields, each record with its first line.
class Scanner {
 public:
  Scanner(std::string_view text, std::string_view file) : text_(text), file_(file) {}

  // The next record; false at the end of the text.
  Result<bool> Next(CsvTable::Record& record) {
    record.fields.clear();
    SkipIgnoredLines();
    if (pos_ >= text_.size()) return false;
    // Taken after the skipped lines, so the record's line is that of its first field, not of a
    // comment or blank line before it.
    record.line = line_;
    while (true) {
      auto field = Field();
      if (!field) return field.error();
      record.fields.push_back(std::move(*field));
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_];
      if (c == ',') {
        ++pos_;
        continue;
      }
      // The field stopped at neither the end nor a comma, so it stands on a CR or LF: Field stops
      // only there, and QuotedField refuses anything else.
      EndOfLine();
      return true;
    }
  }

 private:
  // Blank lines and comment lines.
  void SkipIgnoredLines() {
    while (pos_ < text_.size()) {
      std::size_t end = pos_;
      while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
      // The line is trimmed first, so a line of only blanks, or one whose first non-blank is '#',
      // is skipped; a record whose first field starts with '#' is skipped too.
      const std::string_view line = Trim(text_.substr(pos_, end - pos_));
      if (!line.empty() && line.front() != '#') return;
      pos_ = end;
      if (pos_ >= text_.size()) return;
      EndOfLine();
    }
  }

  // Consumes one line end (LF, CR LF or CR) at pos_.
  void EndOfLine() {
    // CR LF counts as one line end, so line_ rises once; pos_ must stand on a CR or LF.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  Error Problem(std::string message) const {
    return InputProblem(std::string(file_), line_, std::move(message));
  }

  Result<std::string> Field() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '"') return QuotedField();
    // Not quoted: back to the start, so the leading blanks go with the field and Trim removes
    // them; ' a b ' gives 'a b'.
    pos_ = start;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' &&
           text_[pos_] != '\r') {
      if (text_[pos_] == '\0') return Problem("the file holds a NUL byte");
      if (text_[pos_] == '"') return Problem("a quote inside a field that does not start with one");
      ++pos_;
    }
    return std::string(Trim(text_.substr(start, pos_ - start)));
  }

  Result<std::string> QuotedField() {
    // Kept so that an unclosed quote is reported at the line it opened on, not at the end of the
    // text.
    const int opened = line_;
    ++pos_;  // the opening quote
    std::string field;
    while (true) {
      if (pos_ >= text_.size()) {
        return InputProblem(std::string(file_), opened, "a quoted field is never closed");
      }
      const char c = text_[pos_++];
      if (c == '\0') return Problem("the file holds a NUL byte");
      if (c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"') {
          field += '"';
          ++pos_;
          continue;
        }
        break;
      }
      // Line ends stay in the field as they are; CR LF counts once, at its LF.
      if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n'))) ++line_;
      field += c;
    }
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' && text_[pos_] != '\r') {
      return Problem("text after the closing quote of a field");
    }
    return field;
  }

  std::string_view text_;
  std::string_view file_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

int CsvTable::Column(std::string_view name) const {
  const auto it = std::find(header.begin(), header.end(), name);
  return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

Result<CsvTable> ReadCsv(std::string_view text, std::string_view file) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Scanner scanner(text, file);
  CsvTable table;
  CsvTable::Record record;
  auto got = scanner.Next(record);
  if (!got) return got.error();
  if (!*got) return InputProblem(std::string(file), 0, "no header row");
  table.header_line = record.line;
  for (std::string& name : record.fields) {
    if (name.empty()) return InputProblem(std::string(file), record.line, "an empty column name");
    if (table.Column(name) >= 0) {
      return InputProblem(std::string(file), record.line, "the column '" + name + "' twice");
    }
    table.header.push_back(std::move(name));
  }
  while (true) {
    got = scanner.Next(record);
    if (!got) return got.error();
    if (!*got) break;
    if (record.fields.size() != table.header.size()) {
      return InputProblem(std::string(file), record.line,
                          std::to_string(record.fields.size()) + " fields where the header has " +
                              std::to_string(table.header.size()));
    }
    table.records.push_back(std::move(record));
    record = CsvTable::Record{};
  }
  return table;
}

}  // namespace zarnel
