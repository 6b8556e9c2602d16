// The command line: what to run, and the commands that run without a person.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zarnel {

struct CommandLine {
  enum class Command { Interactive, Run, List, Plot, Graph, Convert, Solve, Check, Help, Version };
  Command command = Command::Interactive;
  std::string directory = ".";       // -C DIR
  std::string model;                 // MODEL
  std::vector<std::string> groups;   // run: --plot GROUP ...; plot: GROUP...
  std::string output;                // plot, graph, convert: -o FILE
  std::string theme = "dark";        // plot: --theme dark|light
  std::vector<std::string> outputs;  // solve: every -o FILE (.csv, or the chart's .png/.svg)
  bool quiet = false;                // run: --quiet
  bool exact = false;                // run and the interactive program: --exact
  double tolerance_percent = 1;      // check: --tolerance PCT
};

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitInput = 2;       // an input or output problem
inline constexpr int kExitIncomplete = 3;  // results written, but incomplete or suspect

// The parsed command line, or the message of a usage error.
std::variant<CommandLine, std::string> ParseCommandLine(std::span<const std::string> args);

// The usage text of --help.
std::string UsageText();

// `zarnel run`: the main sequence with every key wait continuing at once,
// console text on `out`, problems on `err`. Returns the exit status.
int RunHeadless(const CommandLine& line, std::ostream& out, std::ostream& err);
// `zarnel list`: the model names in list-box order, one a line.
int ListModels(const CommandLine& line, std::ostream& out, std::ostream& err);

// The host path of a file named on the command line: a relative `file` is
// taken from the working directory `directory` (-C DIR).
std::string OutputPath(const std::string& directory, const std::string& file);

// True when `dir` is a directory; otherwise says so on `err`.
bool DirectoryUsable(const std::string& dir, std::ostream& err);

// A chart's name made safe as part of a file name: letters, digits, "_",
// "-", "+" and "." stay (a leading "." does not); every other byte becomes "_".
std::string SafeFileComponent(std::string_view name);

}  // namespace zarnel
