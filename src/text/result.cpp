#include "text/result.h"

namespace zarnel {

std::string Error::Text() const {
  if (file.empty()) return message;
  std::string where = line > 0 ? ", line " + std::to_string(line) : std::string();
  return file + where + ": " + message;
}

Error InputProblem(std::string file, int line, std::string message) {
  return Error{std::move(file), line, std::move(message), ErrorKind::Input};
}

Error OutputProblem(std::string file, std::string message) {
  return Error{std::move(file), 0, std::move(message), ErrorKind::Output};
}

}  // namespace zarnel
