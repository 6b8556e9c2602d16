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

#include <span>
#include <string>
#include <string_view>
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

// The CSV text of a table, as `zarnel solve` writes it: a header row of
// column names, then one row per time; numbers as the shortest text that
// reads back to the same double, RFC 4180 quoting, LF line ends.
std::string ChainTableCsv(const ChainTable& table);

// The index of the nuclide called `name` in model.nuclides, or -1.
int FindNuclide(const ChainModel& model, std::string_view name);

}  // namespace zarnel
