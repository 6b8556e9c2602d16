// Line-by-line reading of an input file that knows the number of the line
// it read last, so that a rejected line can be named.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/result.h"
#include "text/text_reader.h"

namespace zarnel {

// The lines of an input file's text.
class InputLines {
 public:
  // `file` is the file's name as the program gives it ("writim.dat").
  InputLines(std::string_view text, std::string file);

  // Reads the next line into `line`; false (and `line` untouched) when the
  // file has no more lines, so that no loop reads past the end.
  bool Next(std::string& line);
  // 1-based number of the line read last; 0 before the first.
  int Line() const { return line_; }
  const std::string& File() const { return file_; }

  // A rejection of the line read last.
  zarnel::Error Error(std::string message) const;
  // A rejection of a file that ended before a line beginning with `keyword`.
  zarnel::Error Missing(std::string_view keyword) const;
  // The number in `word` (the value `what` of the line read last: "the
  // rate", "Ao"), or the rejection of the line when the word holds none: it
  // begins with no digits ("", "abc", "nan", "inf"), its number is followed
  // directly by a comma (a decimal comma, "0,8318"), or it converts to
  // infinity. Text after the number and a blank is a comment and does not
  // count.
  Result<double> Number(std::string_view what, std::string_view word) const;

 private:
  TextReader reader_;
  std::string file_;
  int line_ = 0;
};

// What is wrong with a number that converted to infinity: `what` names the
// value ("THALF", "the rate"), `word` is its text in the file ("" when the
// text is not at hand).
std::string OutOfRangeMessage(std::string_view what, std::string_view word);

}  // namespace zarnel
