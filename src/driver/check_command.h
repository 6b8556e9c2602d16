// `zarnel check [-C DIR] MODEL [--tolerance PCT]`: what a careful reader
// would question in a model, and how far the stepping solution with the
// step schedule of timin.dat is from the exact one, with a step schedule
// that would meet the tolerance.
#pragma once

#include <iosfwd>
#include <string>

namespace zarnel {

class CommandLine;

struct CheckOptions {
  std::string directory = ".";   // -C DIR
  std::string model;             // MODEL, as `zarnel list` shows it (case ignored)
  double tolerance_percent = 1;  // --tolerance PCT: largest relative error accepted, %
};

// Prints the model's warnings, the table of errors (each quantity's worst
// relative error against the exact solution, and where) and a suggested
// timin.dat on `out`. Returns 0 when there are no warnings and every
// quantity is within the tolerance, 3 otherwise, 2 when the model or the
// time files cannot be read (a message on `err`).
int CheckModel(const CheckOptions& options, std::ostream& out, std::ostream& err);

// Adds `zarnel check` to the command line.
void AddCheckCommand(CommandLine& command_line);

}  // namespace zarnel
