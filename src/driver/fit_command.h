// `zarnel fit MODEL.toml DATA.csv [--json FILE] [-o FIT.csv] [--plot CHART]
// [--fitted-model FILE.toml]`: the unknown intakes of a model estimated
// from bioassay measurements (src/fit), with their 95 % ranges, the test of
// the fit, and what follows from it.
#pragma once

#include <iosfwd>
#include <string>
#include <variant>

#include "driver/commands.h"

namespace zarnel {

struct FitOptions {
  std::string model_path;         // host path of the TOML model
  std::string data_path;          // host path of the measurements (CSV)
  std::string json_path;          // --json: the results as JSON; "" for none
  std::string csv_path;           // -o: the fitted curves and the data as CSV; "" for none
  std::string chart_path;         // --plot: the chart (.png or .svg); "" for none
  std::string fitted_model_path;  // --fitted-model: the model with the estimates; "" for none
};

// A `zarnel fit` line as given.
struct FitArguments {
  std::string directory = ".";  // -C DIR: the working directory
  std::string model;            // MODEL.toml, relative to DIR
  std::string data;             // DATA.csv, relative to DIR
  std::string json;
  std::string csv;
  std::string chart;
  std::string fitted_model;
};

// The options of a parsed `zarnel fit` line (paths taken from -C DIR), or a
// usage error: a chart that is no .png or .svg file.
std::variant<FitOptions, std::string> FitOptionsOf(const FitArguments& line);

// Adds `zarnel fit` to the command line.
void AddFitCommand(CommandLine& command_line);

// Reads, fits, reports on `out` and writes the files asked for. Problems on
// `err`. Returns the exit status: 0 the fit is accepted (or there are no
// degrees of freedom to test it), 3 written but the fit is rejected or the
// model drew warnings, 2 an input or output problem (nothing written).
int RunFit(const FitOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zarnel
