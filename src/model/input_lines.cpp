#include "model/input_lines.h"

#include <cmath>
#include <utility>

#include "text/number_text.h"

namespace zarnel {

InputLines::InputLines(std::string_view text, std::string file)
    : reader_(std::string(text)), file_(std::move(file)) {}

bool InputLines::Next(std::string& line) {
  if (reader_.AtEnd()) return false;
  line = reader_.ReadLine();
  ++line_;
  return true;
}

Error InputLines::Error(std::string message) const {
  return InputProblem(file_, line_, std::move(message));
}

Error InputLines::Missing(std::string_view keyword) const {
  return InputProblem(file_, line_,
                      "the file ends before its \"" + std::string(keyword) + "\" line");
}

Result<double> InputLines::Number(std::string_view what, std::string_view word) const {
  const std::string quoted = std::string(what) + " \"" + std::string(word) + "\"";
  const std::size_t length = NumberLength(word);
  if (length == 0) {
    if (word.find_first_not_of(" \t") == std::string_view::npos) {
      return Error(std::string(what) + " is missing");
    }
    return Error(quoted + " is not a number");
  }
  if (length < word.size() && word[length] == ',') {
    return Error(quoted + " has a comma directly after its number (the decimal mark is \".\")");
  }
  const double x = TextToNumber(word);
  if (!std::isfinite(x)) return Error(OutOfRangeMessage(what, word));
  return x;
}

std::string OutOfRangeMessage(std::string_view what, std::string_view word) {
  std::string message(what);
  if (!word.empty()) message += " \"" + std::string(word) + "\"";
  // The largest finite 64-bit float, as NumberText writes it.
  message += " is out of range (the limit is a magnitude of 1.79769313486232E+308)";
  return message;
}

}  // namespace zarnel
