#include "text/input_error.h"

namespace zarnel {

std::string InputError::Text() const {
  std::string text = file;
  if (line > 0) text += ", line " + std::to_string(line);
  text += ": ";
  text += message;
  return text;
}

}  // namespace zarnel
