// `zarnel convert input/NAME.inp -o NAME.toml`: a legacy model, with the
// report times of its working directory's writim.dat, written in the TOML
// model form.
#pragma once

#include <iosfwd>
#include <string>

namespace zarnel {

struct ConvertOptions {
  std::string model_path;   // host path of the legacy model: DIR/input/NAME.inp
  std::string output_path;  // host path of the TOML file to write
};

// Reads the model as a run does (DIR/writim.dat, DIR/input/NAME.inp),
// converts it, checks that the text reads back, and writes it whole.
// Problems on `err`; the file written on `out`. Returns the exit status:
// 0 written, 2 input or output problem, 3 written but the legacy report
// times were cut at 170.
int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err);

class CommandLine;
// Adds `zarnel convert` to the command line.
void AddConvertCommand(CommandLine& command_line);

}  // namespace zarnel
