// `zarnel solve MODEL.toml [-o OUT.csv] [--plot COLUMN... -o CHART.png]`:
// a TOML model solved exactly, its results written as CSV, and chosen
// columns drawn on a log-log chart.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "zarnel/zarnel.h"

namespace zarnel {

struct SolveOptions {
  std::string model_path;  // host path of the TOML model
  std::string csv_path;    // host path of the CSV; "" = the model's with ".csv"
  std::vector<std::string>
      plot_columns;        // columns to draw ("Sr-90:body", or a group for every nuclide)
  std::string chart_path;  // host path of the chart (.png or .svg)
};

// A `zarnel solve` line as given.
struct SolveArguments {
  std::string directory = ".";            // -C DIR: the working directory
  std::string model;                      // MODEL.toml, relative to DIR
  std::vector<std::string> outputs;       // every -o FILE (.csv, or the chart's .png/.svg)
  std::vector<std::string> plot_columns;  // --plot COLUMN...
};

// The options of a parsed `zarnel solve` line, or a usage error: each -o
// is the CSV (".csv") or the chart (".png", ".svg") by its extension; a
// chart needs --plot and --plot needs a chart. Paths relative to -C DIR.
Result<SolveOptions> SolveOptionsOf(const SolveArguments& line);

// Adds `zarnel solve` to the command line.
void AddSolveCommand(CommandLine& command_line);

// Reads, solves and writes. Problems on `err` (one line each, warnings as
// "zarnel: warning: ..."); the files written on `out`. Returns the exit
// status: 0 written, 2 input or output problem (nothing written), 3 written
// but the model drew warnings.
int RunSolve(const SolveOptions& options, std::ostream& out, std::ostream& err);

// The message when memory runs out while `model` is solved or written: its
// size (nuclides, compartments, output times) and about how much memory its
// results take.
std::string OutOfMemoryMessage(const ChainModel& model);

// The value axis of a chart of result columns: what they measure
// ("Activity (Bq)", "Nuclear transformations", "Excretion rate (Bq/d)"),
// each kind once, in the order the columns first show it.
std::string ValueAxisTitle(const std::vector<std::string>& columns);

// The time (days) from which every nuclide's body column holds 0 to the end
// of the table; nothing when the body holds activity at the last row.
std::optional<double> BodyEmptyFrom(const ChainTable& table);

}  // namespace zarnel
