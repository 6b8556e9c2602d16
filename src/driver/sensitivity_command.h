// `zarnel sensitivity MODEL.toml [--sobol N] [--seed S] [--threads T]
// [--column COLUMN]... -o SENS.csv [--plot COLUMN --at T -o CHART.png]`:
// the normalised local sensitivities of the model's results to its
// uncertain parameters, with --sobol N their Sobol indices, and a tornado
// chart of one column at one time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "driver/commands.h"
#include "driver/progress_line.h"
#include "uncertainty/sensitivity.h"

namespace zarnel {

// Rows of the tornado chart at most.
inline constexpr std::size_t kTornadoRows = 15;

struct SensitivityOptions {
  std::string model_path;  // host path of the TOML model
  SensitivityRequest request;
  std::string csv_path;     // host path of the CSV
  std::string plot_column;  // --plot COLUMN: "" for no chart
  double plot_time_d = 0;   // --at T (days)
  std::string chart_path;   // host path of the chart (.png or .svg)
};

// A `zarnel sensitivity` line as given.
struct SensitivityArguments {
  std::string directory = ".";       // -C DIR
  std::string model;                 // MODEL.toml, relative to DIR
  std::int64_t sobol = 0;            // --sobol N; 0: none (signed: -1 is refused)
  std::int64_t seed = 1;             // --seed, 0 or more
  int threads = 0;                   // --threads
  std::vector<std::string> columns;  // --column COLUMN...
  std::vector<std::string> outputs;  // every -o FILE
  std::string plot;                  // --plot COLUMN
  double at = -1;                    // --at T (days); below 0: not given
};

// The options of a parsed line, or a usage error: --sobol and --seed 0 or
// more, -o SENS.csv required, a chart needs --plot and --at, and they a
// chart.
std::variant<SensitivityOptions, std::string> SensitivityOptionsOf(
    const SensitivityArguments& line);

// Adds `zarnel sensitivity` to the command line.
void AddSensitivityCommand(CommandLine& command_line);

// Reads the model, computes and writes. Returns 0 written, 2 input or
// output problem, 3 written but the model drew warnings.
int RunSensitivity(const SensitivityOptions& options, std::ostream& out, std::ostream& err,
                   ProgressLine* progress);

// The index of the output time nearest `t` on a logarithmic scale (times
// ascending, positive, not empty; t > 0).
std::size_t NearestTime(const std::vector<double>& times_d, double t);

}  // namespace zarnel
