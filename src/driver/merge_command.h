// `zarnel merge PART... -o BANDS.csv [--samples FILE] [--plot COLUMN...
// -o CHART.png]`: the part files of `zarnel sample --shard I/K` put together
// into the whole run, and written as `zarnel sample` writes a run.
#pragma once

#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "driver/commands.h"
#include "driver/sample_command.h"

namespace zarnel {

struct MergeOptions {
  std::vector<std::string> part_paths;  // host paths of the part files
  SampleOutputs outputs;
  int threads = 0;  // for the percentiles; 0: every core
};

// A `zarnel merge` line as given.
struct MergeArguments {
  std::string directory = ".";            // -C DIR
  std::vector<std::string> parts;         // PART...
  std::vector<std::string> outputs;       // every -o FILE
  std::string samples;                    // --samples FILE
  std::vector<std::string> plot_columns;  // --plot COLUMN...
  int threads = 0;                        // --threads
};

// The options of a parsed `zarnel merge` line, or a usage error: -o as for
// `zarnel sample` without --shard.
std::variant<MergeOptions, std::string> MergeOptionsOf(const MergeArguments& line);

// Adds `zarnel merge` to the command line.
void AddMergeCommand(CommandLine& command_line);

// Reads the parts, merges them and writes. Returns 0 written, 2 when a part
// cannot be read, is damaged, does not belong with the others, is given
// twice or missing, or a file cannot be written.
int RunMerge(const MergeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zarnel
