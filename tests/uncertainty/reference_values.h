// The reference values of reference_values.py, which the tests run once:
// its lines split into words.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace zarnel::testing {

inline const std::vector<std::vector<std::string>>& ReferenceLines() {
  static const std::vector<std::vector<std::string>> lines = [] {
    const ProgramResult run = RunProgram(
        ZARNEL_PYTHON, {std::string(ZARNEL_SOURCE_DIR) + "/tests/uncertainty/reference_values.py"});
    if (run.status != 0) throw std::runtime_error("reference_values.py failed: " + run.err);
    std::vector<std::vector<std::string>> result;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) {
      std::istringstream words(line);
      std::vector<std::string> row;
      for (std::string word; words >> word;) row.push_back(word);
      if (!row.empty()) result.push_back(row);
    }
    return result;
  }();
  return lines;
}

// The lines that begin with `kind`, without that word.
inline std::vector<std::vector<std::string>> ReferenceLines(const std::string& kind) {
  std::vector<std::vector<std::string>> found;
  for (const auto& line : ReferenceLines()) {
    if (line[0] == kind) found.emplace_back(line.begin() + 1, line.end());
  }
  return found;
}

}  // namespace zarnel::testing
