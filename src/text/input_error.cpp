#include "text/input_error.h"

namespace zarnel {

std::string InputError::Text() const {
  if (file.empty()) return message;
  std::string where = line > 0 ? ", line " + std::to_string(line) : std::string();
  return file + where + ": " + message;
}

}  // namespace zarnel
