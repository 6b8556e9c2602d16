// The commands that run without a person, and what they share.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/main_sequence.h"
#include "text/file_system.h"
#include "text/result.h"

namespace zarnel {

class CommandLine;

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitInput = 2;       // an input or output problem
inline constexpr int kExitIncomplete = 3;  // results written, but incomplete or suspect

// `zarnel run [-C DIR] MODEL [--plot GROUP]... [--quiet] [--exact]`.
struct RunCommandOptions {
  std::string directory = ".";      // -C DIR: the working directory
  std::string model;                // MODEL, as `zarnel list` shows it (any letter case)
  std::vector<std::string> groups;  // --plot GROUP, in the order given
  bool quiet = false;               // --quiet: no console text
  bool exact = false;               // --exact: report rows from the exact solution
};

// `zarnel list [-C DIR]`.
struct ListOptions {
  std::string directory = ".";  // -C DIR: the working directory
};

// Adds `zarnel run`, `list`, `plot`, `graph`, `convert`, `solve`, `fit`, `dose`,
// `sample`, `sensitivity`, `merge` and `check` to the command line, in the
// order its help lists them.
void AddCommands(CommandLine& command_line);

// `zarnel run`: the model run without a person (RunModel), the --plot groups
// drawn after it as the post-run plot draws them; the console text on `out`
// (without requests for a key), problems on `err`. Returns the exit status.
int RunHeadless(const RunCommandOptions& options, std::ostream& out, std::ostream& err);
// `zarnel list`: the model names in list-box order, one a line.
int ListModels(const ListOptions& options, std::ostream& out, std::ostream& err);

// A file that the program names ("input\MODEL1.inp", "output\MODEL1.act")
// as it is on disk, from where zarnel was started: "input/model1.inp", or
// "DIR/input/model1.inp" when `fs` works in `directory` (-C DIR). For the
// messages of the commands.
std::string PathOnDisk(const FileSystem& fs, const std::string& directory,
                       std::string_view program_path);

// `error`'s text (UTF-8) with its file named as PathOnDisk names it.
std::string ErrorTextOnDisk(const FileSystem& fs, const std::string& directory, Error error);

// The host path of a file named on the command line: a relative `file` is
// taken from the working directory `directory` (-C DIR).
std::string OutputPath(const std::string& directory, const std::string& file);

// The input files of `found` that are missing, for a message:
// "writim.dat, timin.dat".
std::string MissingInputFiles(const InputFilesFound& found);

// The exit status of the interactive program's session once it has ended,
// with the one line on `err` that goes with every status but 0: 0 done (or
// the model choice cancelled), 3 incomplete, 2 a problem that ended the run.
// `directory` is the working directory as the user gave it.
int SessionStatus(const Session& session, const std::string& directory, std::ostream& err);

// True when `dir` is a directory; otherwise says so on `err`.
bool DirectoryUsable(const std::string& dir, std::ostream& err);

// A chart's name made safe as part of a file name: letters, digits, "_",
// "-", "+" and "." stay (a leading "." does not); every other byte becomes "_".
std::string SafeFileComponent(std::string_view name);

}  // namespace zarnel
