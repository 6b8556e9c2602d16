#include "text/text_reader.h"

#include "text/number_text.h"

namespace zarnel {

namespace {

constexpr std::size_t kMaxField = 255;  // characters of a numeric field
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kTab = 0x09;
constexpr int kEndMark = 0x1A;  // Ctrl-Z: the data ends before it

}  // namespace

int TextReader::Peek() const {
  if (pos_ >= text_.size()) return -1;
  const int c = static_cast<unsigned char>(text_[pos_]);
  return c == kEndMark ? -1 : c;
}

void TextReader::SkipLineEnd() {
  const int c = Peek();
  if (c == kCr) {
    Advance();
    if (Peek() == kLf) Advance();
    ++line_;
  } else if (c == kLf) {
    Advance();
    ++line_;
  }
}

std::string TextReader::ReadLine() {
  std::string line;
  for (int c = Peek(); c >= 0; c = Peek()) {
    if (c == kCr || c == kLf) {
      SkipLineEnd();
      break;
    }
    Advance();
    line += static_cast<char>(c);
  }
  return line;
}

std::string TextReader::ReadField() {
  while (Peek() == ' ') Advance();
  if (Peek() < 0) return {};

  std::string field;
  bool separated = false;  // the field ended at a comma, a blank or a line end
  for (int c = Peek(); c >= 0; c = Peek()) {
    if (c == ',' || c == ' ' || c == kCr || c == kLf) {
      separated = true;
      break;
    }
    if (field.size() == kMaxField) break;  // the rest is read as the next field
    Advance();
    if (c != kTab) field += static_cast<char>(c);  // a TAB neither ends nor joins the field
  }

  if (separated) {
    while (Peek() == ' ' || Peek() == kTab) Advance();
    if (Peek() == ',') {
      Advance();
    } else {
      SkipLineEnd();
    }
  }
  return field;
}

double TextReader::ReadNumberField() {
  const std::string field = ReadField();
  return field.empty() ? 0.0 : TextToNumber(field);
}

}  // namespace zarnel
