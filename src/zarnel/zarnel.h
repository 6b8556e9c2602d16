// ZARNEL as a library: read a biokinetic model, solve it exactly at the
// times you choose, and get its results as a table of named columns.
//
//   #include <zarnel/zarnel.h>
//
//   zarnel::Result<zarnel::ChainModel> model = zarnel::LoadModel("sr90.toml");
//   if (!model) { std::cerr << model.error().Text() << '\n'; return 2; }
//   model->nuclides[0].transfers[0].rate_per_d *= 2;      // change a rate
//   zarnel::Result<zarnel::ChainTable> table = zarnel::SolveModelAt(*model, {1, 10, 100});
//   std::size_t body = table->Column("Sr-90:body");
//   double at_10_days = table->At(2, body);               // row 0 is t = 0
//
// A model (zarnel/model/chain_model.h) is plain data, read and set field by
// field: its nuclides with their half-lives, compartments, excretion sinks,
// transfers (rates per day) and daughters; its intakes (amounts in Bq, or
// rates in Bq per day, shared among compartments); its output times and
// groups. Every failure comes back as an Error (zarnel/text/result.h) that
// names the file, the line or key path, and what is wrong. The functions
// keep no state: call them from as many threads as you like; the same model
// gives the same numbers to the last bit.
//
// In CMake: find_package(zarnel) and target_link_libraries(app zarnel::zarnel).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarnel/model/chain_model.h"
#include "zarnel/solver/chain_table.h"
#include "zarnel/text/result.h"

namespace zarnel {

// The library's version, "MAJOR.MINOR.PATCH".
std::string_view LibraryVersion();

// The model of a TOML model file's text; `file` names it in errors. The
// warnings about an accepted model (intake fractions that do not add up to
// 1, intakes after the last output time) go to `warnings` when it is given.
Result<ChainModel> ParseModel(std::string_view text, std::string_view file = "model.toml",
                              std::vector<Error>* warnings = nullptr);

// The model of the TOML model file `path`.
Result<ChainModel> LoadModel(const std::string& path, std::vector<Error>* warnings = nullptr);

// The legacy model `name` of the working directory `directory` (the file
// input/NAME.inp, any letter case, and the report times of writim.dat) as
// a model of the second form, the same that `zarnel convert` writes: one
// nuclide called NAME in capitals, its activities per unit intake.
Result<ChainModel> LoadLegacyModel(const std::string& directory, std::string_view name);

// Solves `model` exactly: a row at 0 and one at each of model.times_d.
Result<ChainTable> SolveModel(const ChainModel& model);

// Solves `model` exactly at `times_d` instead (days, finite, after 0 and
// increasing): a row at 0 and one at each of them.
Result<ChainTable> SolveModelAt(const ChainModel& model, std::span<const double> times_d);

// The names of the columns of the table of `model`, "time_d" first.
std::vector<std::string> ModelColumns(const ChainModel& model);

// Solves `model` exactly at `times_d` (as SolveModelAt) and hands the rows
// of its table to `sink` one by one, in order (a value per column of
// ModelColumns; the span is valid during the call only), each as soon as
// it is known: the numbers of SolveModelAt to the last bit, without the
// whole table in memory (at most the rows of 4096 output times at once,
// with the states their 24-hour collections start from). An error from
// `sink` stops the solve and comes back.
Status SolveModelRows(const ChainModel& model, std::span<const double> times_d,
                      const std::function<Status(std::span<const double> row)>& sink);

// The CSV text of a table, as `zarnel solve` writes it: a header row of
// column names, then one row per time; numbers as the shortest text that
// reads back to the same double, RFC 4180 quoting, LF line ends.
std::string ChainTableCsv(const ChainTable& table);

// Uncertainty by sampling, as `zarnel sample` and `zarnel merge` do it: N
// parameter sets drawn from the model's [uncertainty] table, each solved
// exactly; the same model, N, seed and method give the same bytes for any
// number of threads and shards. Errors of a run carry the message only (no
// file): the program puts the model file's name before it.
struct SampleSettings {
  std::uint64_t sets = 0;            // N, at least 1
  std::uint64_t seed = 1;            // the seed of the random numbers
  std::string method = "lhs";        // "lhs", "sobol" or "random"
  int shard = 1;                     // I (1..K): the sets [N (I-1) / K, N I / K)
  int shards = 1;                    // K
  std::vector<std::string> columns;  // results to keep as --column takes them; none: all
  int threads = 0;                   // threads to solve on; 0: every core
};

// The percentile bands of a whole run (settings.shards must be 1): the
// text of the CSV file `zarnel sample -o BANDS.csv` writes.
Result<std::string> SampleBandsCsv(const ChainModel& model, const SampleSettings& settings);

// The bytes of the part file of shard settings.shard of settings.shards,
// those that `zarnel sample --shard I/K -o PART` writes.
Result<std::string> SamplePartFile(const ChainModel& model, const SampleSettings& settings);

// The shard I and count K of the part file `part` (its bytes, checked
// whole); `file` names it in errors.
Result<std::pair<int, int>> PartFileShard(std::string_view part, const std::string& file);

// The bands of a run put together from the bytes of its part files, in any
// order: the text of the CSV file `zarnel merge` writes. `files` names the
// parts in errors, one per part.
Result<std::string> MergedBandsCsv(const std::vector<std::string>& parts,
                                   const std::vector<std::string>& files, int threads = 0);

// Intakes from bioassay measurements, as `zarnel fit` estimates them.

// The model of a TOML model file's text as `zarnel fit` reads it: an
// intake may give "fit" for its amount or rate, an acute one a window for
// its time (solving such a model is refused).
Result<ChainModel> ParseModelWithUnknowns(std::string_view text,
                                          std::string_view file = "model.toml",
                                          std::vector<Error>* warnings = nullptr);

// True when some intake of `model` is unknown ("fit").
bool HasUnknownIntakes(const ChainModel& model);

// The unknown intakes of `model` fitted to the measurements in `data_csv`
// (the text of a `zarnel fit` data file): the JSON text that
// `zarnel fit --json` writes. `model_file` and `data_file` name them in
// errors.
Result<std::string> FitModelJson(const ChainModel& model, std::string_view data_csv,
                                 std::string_view model_file, std::string_view data_file);

// The index of the nuclide called `name` in model.nuclides, or -1.
int FindNuclide(const ChainModel& model, std::string_view name);

}  // namespace zarnel
