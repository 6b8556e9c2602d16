// `zarnel dose MODEL.toml (--e50 E50.csv | --s-coefficients S.csv
// [--regions REGIONS.csv] --tissue-weights W.csv) [--commitment-y 50]
// [--json FILE] [-o DOSE.csv]`: the committed dose of a TOML model's intakes
// from the coefficient tables the user brings (src/dose).
#pragma once

#include <iosfwd>
#include <string>
#include <variant>

#include "driver/commands.h"

namespace zarnel {

// A `zarnel dose` line as given.
struct DoseArguments {
  std::string directory = ".";  // -C DIR: the working directory
  std::string model;            // MODEL.toml
  std::string e50;              // --e50 FILE
  std::string s_coefficients;   // --s-coefficients FILE
  std::string regions;          // --regions FILE
  std::string tissue_weights;   // --tissue-weights FILE
  std::string commitment_y;     // --commitment-y YEARS; "" when not given
  std::string csv;              // -o FILE
  std::string json;             // --json FILE
};

// What `RunDose` works on: host paths ("" for what was not given) and the
// commitment period.
struct DoseOptions {
  std::string model_path;
  std::string e50_path;
  std::string s_path;
  std::string regions_path;
  std::string weights_path;
  double commitment_y = 0;  // years from each intake (S-coefficients only)
  std::string csv_path;
  std::string json_path;
};

// The options of a parsed `zarnel dose` line, or a usage error: --e50 or
// --s-coefficients (not both); --regions, --tissue-weights and
// --commitment-y only with --s-coefficients, which needs --tissue-weights;
// the outputs neither the same file nor one of the inputs. Paths relative
// to -C DIR.
std::variant<DoseOptions, std::string> DoseOptionsOf(const DoseArguments& line);

// Adds `zarnel dose` to the command line.
void AddDoseCommand(CommandLine& command_line);

// Reads the model and the tables, computes the dose, prints its table on
// `out` and writes the files asked for. Problems on `err`, one line each
// ("zarnel: warning: ..." for a warning). Returns the exit status: 0 done;
// 2 an input rejected or an output not written (the message names the
// file, line and column); 3 written, with warnings.
int RunDose(const DoseOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zarnel
