// Runs a program the way a shell user would, for tests of the executable.
#pragma once

#include <string>
#include <vector>

namespace zarnel::testing {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // everything written to stdout
  std::string err;  // everything written to stderr
};

// Runs `program` with `args` (no shell involved), stdin from /dev/null, and
// waits for it to end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// Copies the directory tree `from` to `to` (which may exist).
void CopyTree(const std::string& from, const std::string& to);

}  // namespace zarnel::testing
