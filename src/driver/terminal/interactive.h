// The interactive program: the main sequence on a terminal.
#pragma once

#include <iosfwd>

#include "driver/commands.h"

namespace zarnel {

// Runs the main sequence in the terminal, in `line.directory`. Without a
// terminal on stdin and stdout, says so on `err` and returns 2.
int RunInteractive(const CommandLine& line, std::ostream& err);

}  // namespace zarnel
