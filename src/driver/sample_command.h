// `zarnel sample MODEL.toml -n N [--method lhs|sobol|random] [--seed S]
// [--threads T] [--column COLUMN]... -o BANDS.csv [--samples FILE]
// [--plot COLUMN... -o CHART.png]`: N parameter sets drawn from the model's
// [uncertainty] table, each solved exactly; the percentile bands of the
// results, every set's numbers, a chart of the bands. With --shard I/K
// only the I-th of K slices of the sets, into a part file for
// `zarnel merge` (merge_command.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "driver/commands.h"
#include "driver/progress_line.h"
#include "uncertainty/sampling.h"

namespace zarnel {

// Where the results of a whole run go.
struct SampleOutputs {
  std::string bands_path;                 // host path of the bands CSV
  std::string samples_path;               // host path of every set's numbers; "" for none
  std::vector<std::string> plot_columns;  // --plot COLUMN...
  std::string chart_path;                 // host path of the chart (.png or .svg); "" for none
};

struct SampleOptions {
  std::string model_path;  // host path of the TOML model
  SampleRequest request;   // what to sample (producer and threads included)
  std::string part_path;   // with --shard: host path of the part file
  SampleOutputs outputs;   // without --shard
};

// A `zarnel sample` line as given.
struct SampleArguments {
  std::string directory = ".";            // -C DIR
  std::string model;                      // MODEL.toml, relative to DIR
  std::int64_t sets = 0;                  // -n N (signed: -1 is refused, not wrapped)
  std::string method = "lhs";             // --method
  std::int64_t seed = 1;                  // --seed, 0 or more
  int threads = 0;                        // --threads; 0: every core
  std::vector<std::string> columns;       // --column COLUMN...
  std::string shard;                      // --shard I/K
  std::vector<std::string> outputs;       // every -o FILE
  std::string samples;                    // --samples FILE
  std::vector<std::string> plot_columns;  // --plot COLUMN...
};

// The options of a parsed `zarnel sample` line, or a usage error: N of at
// least 1, a seed of 0 or more, a known method, --threads of at least 1, I/K with 1 <= I <= K;
// without --shard each -o is the bands (.csv) or the chart (.png, .svg) by
// its extension, the bands required, a chart needs --plot and --plot a
// chart; with --shard one -o, the part file, and no --samples or --plot.
std::variant<SampleOptions, std::string> SampleOptionsOf(const SampleArguments& line);

// "I/K" as shard I of K; false when it is not two whole numbers with
// 1 <= I <= K.
bool ParseShard(const std::string& text, int& shard, int& shards);

// Adds `zarnel sample` to the command line.
void AddSampleCommand(CommandLine& command_line);

// Reads the model, samples and writes. `progress`, when given, hears how
// far the sets have come. Messages on `err`, the files written on `out`.
// Returns 0 written, 2 input or output problem, 3 written but the model
// drew warnings.
int RunSample(const SampleOptions& options, std::ostream& out, std::ostream& err,
              ProgressLine* progress);

// Writes the bands of the whole run `whole` (and, as `outputs` asks, every
// set's numbers and the chart) for `zarnel sample` and `zarnel merge`;
// `threads` for the percentiles. Everything that can be refused is refused
// before a file is written. Returns 0 or 2.
int WriteSampleOutputs(const SampleSlice& whole, const SampleOutputs& outputs, int threads,
                       std::ostream& out, std::ostream& err);

}  // namespace zarnel
