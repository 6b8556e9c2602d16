// `zarnel solve MODEL.toml [-o OUT.csv] [--plot COLUMN... -o CHART.png]`:
// a TOML model solved exactly, its results written as CSV, and chosen
// columns drawn on a log-log chart.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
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

// The message when memory runs out while `model` is solved or written with
// `plotted` columns drawn: its size (nuclides, compartments, output times)
// and about how much memory what is held takes: the output times, the rows
// of a chunk of them with the states their 24-hour samples start from, and
// the plotted columns whole.
std::string OutOfMemoryMessage(const ChainModel& model, std::size_t plotted);

// The value axis of a chart of result columns: what they measure
// ("Activity (Bq)", "Nuclear transformations", "Excretion rate (Bq/d)"),
// each kind once, in the order the columns first show it.
std::string ValueAxisTitle(const std::vector<std::string>& columns);

// Follows the rows of a table as they come and finds the time (days) from
// which every nuclide's body column holds 0 to the end of the table.
class BodyEmptyWatch {
 public:
  // For a table of `columns`, "time_d" first.
  explicit BodyEmptyWatch(const std::vector<std::string>& columns);
  // The next row (a value per column).
  void Row(std::span<const double> row);
  // The time from which the body has been empty, in the rows so far;
  // nothing when it holds activity at the last row (or the table has no
  // body column or no row).
  std::optional<double> From() const { return from_; }

 private:
  std::vector<std::size_t> body_;
  std::optional<double> from_;
};

}  // namespace zarnel
