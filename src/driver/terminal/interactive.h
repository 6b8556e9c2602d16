// The interactive program: the main sequence on a terminal.
#pragma once

#include <iosfwd>
#include <string>

namespace zarnel {

class CommandLine;

// `zarnel [-C DIR] [--exact]`.
struct InteractiveOptions {
  std::string directory = ".";  // -C DIR: the working directory
  bool exact = false;           // --exact: report rows from the exact solution
};

// Runs the main sequence in the terminal, in `options.directory`, and
// returns its exit status (SessionStatus). Without a terminal on stdin and
// stdout, says so on `err` and returns 2.
int RunInteractive(const InteractiveOptions& options, std::ostream& err);

// Makes the interactive program what zarnel does without a command.
void AddInteractiveProgram(CommandLine& command_line);

}  // namespace zarnel
