// Reading text as the program reads its input files: line by line, or by
// numeric fields, with CR LF, a CR alone and an LF alone each ending a line
// and a Ctrl-Z ending the data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zarnel {

// The bytes of one text, read from its start.
class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(std::string text) : text_(std::move(text)) {}

  // The next line without its line end (CR LF, CR alone or LF alone); "" at
  // the end of the data.
  std::string ReadLine();
  // The next numeric field as its text (separated by commas, blanks or line
  // ends; a TAB in it left out; at most 255 characters, the rest being the
  // next field); "" for an empty field and at the end of the data.
  std::string ReadField();
  // ReadField converted by TextToNumber; 0 for an empty field.
  double ReadNumberField();
  // True when nothing is left to read, or a Ctrl-Z comes next.
  bool AtEnd() const { return Peek() < 0; }
  // The 1-based number of the line that holds the next byte to read.
  int LineNumber() const { return line_; }

 private:
  // The next byte, -1 at the end of the data.
  int Peek() const;
  void Advance() {
    if (pos_ < text_.size()) ++pos_;
  }
  // Reads a line end at the next byte (CR LF, CR or LF), if there is one.
  void SkipLineEnd();

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace zarnel
