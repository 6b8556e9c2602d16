/*
 * Runs `zarnel dose`. DoseOptionsOf resolves the paths against -C DIR and rejects wrong
 * combinations of options as usage errors. RunDose then checks the outputs against the inputs by
 * what they are on disk. It reads each file whole with its SHA-256 into a DoseProvenance and
 * computes the committed dose by the e(50) route or the S-coefficient route. Model, dose and
 * provenance then go to the table, CSV and JSON writers. The model's warnings are placed ahead of
 * the dose's, so every output carries them, and any warning makes the status 3.
 */
#include "driver/dose_command.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "dose/committed_dose.h"
#include "dose/dose_report.h"
#include "dose/dose_tables.h"
#include "dose/sha256.h"
#include "driver/command_line.h"
#include "model/toml_model.h"
#include "text/atomic_file.h"
#include "text/file_identity.h"
#include "text/whole_file.h"

namespace zarnel {

namespace {

// A number of years written whole and above 0 ("50", "70", "1e2"), or
// nothing when `text` is not one.
std::optional<double> Years(const std::string& text) {
  char* end = nullptr;
  // strtod reads only a prefix, so the check that `end` reached the end of the text rejects "50y".
  // `!(value > 0)` rejects 0, negatives and NaN. The finiteness check on years times kDaysPerYear
  // rejects a count such as "1e308" that overflows once turned into days. strtod skips leading
  // blanks, so " 50" is accepted.
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(value > 0) ||
      !std::isfinite(value * kDaysPerYear)) {
    return std::nullopt;
  }
  return value;
}

// True when `a` and `b` name the same file (existing or not).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec_a, ec_b;
  // weakly_canonical resolves the part of the path that exists and normalises the rest, so
  // "out/../a.csv" and "a.csv" match even before either file exists.
  const auto path_a = std::filesystem::weakly_canonical(a, ec_a);
  const auto path_b = std::filesystem::weakly_canonical(b, ec_b);
  // If either path cannot be resolved, the texts as given are compared.
  if (ec_a || ec_b) return a == b;
  return path_a == path_b;
}

// A table read whole, with the SHA-256 of its bytes.
struct ReadTable {
  std::string text;
  DoseInput input;
};

Result<ReadTable> ReadInput(const std::string& path, const std::string& table) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) return bytes.error();
  // The hash field starts empty and is set from the text after it has been moved in.
  ReadTable read{std::move(*bytes), {table, path, ""}};
  read.input.sha256 = Sha256Hex(read.text);
  return read;
}

// Reads the tables of the S-coefficient route and computes the dose.
Result<CommittedDose> DoseFromSFiles(const DoseOptions& options, const ChainModel& model,
                                     DoseProvenance& provenance) {
  auto s_file = ReadInput(options.s_path, "s_coefficients");
  if (!s_file) return s_file.error();
  auto s = ReadSCoefficientTable(s_file->text, options.s_path);
  if (!s) return s.error();
  // A table enters the provenance only once it has parsed; entries come in the order S, regions,
  // weights.
  provenance.tables.push_back(s_file->input);

  // Without --regions a null map is passed, and each compartment is then its own source region, as
  // the option's help says.
  std::optional<RegionMap> regions;
  if (!options.regions_path.empty()) {
    auto regions_file = ReadInput(options.regions_path, "regions");
    if (!regions_file) return regions_file.error();
    auto map = ReadRegionMap(regions_file->text, options.regions_path);
    if (!map) return map.error();
    regions = std::move(*map);
    provenance.tables.push_back(regions_file->input);
  }

  auto weights_file = ReadInput(options.weights_path, "tissue_weights");
  if (!weights_file) return weights_file.error();
  auto weights = ReadTissueWeights(weights_file->text, options.weights_path);
  if (!weights) return weights.error();
  provenance.tables.push_back(weights_file->input);

  // The commitment is kept in years for the report and passed in days: 50 years becomes 50 ×
  // kDaysPerYear days.
  provenance.commitment_y = options.commitment_y;
  return DoseFromSCoefficients(model, options.model_path, *s, regions ? &*regions : nullptr,
                               *weights, options.commitment_y * kDaysPerYear);
}

Result<CommittedDose> DoseFromE50File(const DoseOptions& options, const ChainModel& model,
                                      DoseProvenance& provenance) {
  auto e50_file = ReadInput(options.e50_path, "e50");
  if (!e50_file) return e50_file.error();
  auto e50 = ReadE50Table(e50_file->text, options.e50_path);
  if (!e50) return e50.error();
  provenance.tables.push_back(e50_file->input);
  // The e(50) route takes no commitment period, so provenance.commitment_y keeps its default.
  return DoseFromE50(model, options.model_path, *e50);
}

}  // namespace

std::variant<DoseOptions, std::string> DoseOptionsOf(const DoseArguments& line) {
  // An option not given stays "" so later checks can tell it was absent; any other path is
  // resolved against -C DIR.
  auto path = [&](const std::string& file) {
    return file.empty() ? std::string() : OutputPath(line.directory, file);
  };
  DoseOptions options;
  options.model_path = path(line.model);
  options.e50_path = path(line.e50);
  options.s_path = path(line.s_coefficients);
  options.regions_path = path(line.regions);
  options.weights_path = path(line.tissue_weights);
  options.csv_path = path(line.csv);
  options.json_path = path(line.json);

  // Equal emptiness means both were given or neither was, and either case is refused.
  if (line.e50.empty() == line.s_coefficients.empty()) {
    return std::string("give --e50 FILE or --s-coefficients FILE (one of them)");
  }
  if (!line.e50.empty()) {
    if (!line.regions.empty()) return std::string("--regions goes with --s-coefficients");
    if (!line.tissue_weights.empty())
      return std::string("--tissue-weights goes with --s-coefficients");
    if (!line.commitment_y.empty()) {
      return std::string(
          "--commitment-y goes with --s-coefficients (an e(50) coefficient holds its own)");
    }
  } else {
    if (line.tissue_weights.empty())
      return std::string("--s-coefficients needs --tissue-weights FILE");
    // Only the S route gets a commitment period; with --e50 it stays 0.
    options.commitment_y = kDefaultCommitmentY;
    if (!line.commitment_y.empty()) {
      const std::optional<double> years = Years(line.commitment_y);
      if (!years) {
        return "--commitment-y: needs a positive number of years, not '" + line.commitment_y + "'";
      }
      options.commitment_y = *years;
    }
  }
  // The message names the -o file as the user wrote it.
  if (!options.csv_path.empty() && !options.json_path.empty() &&
      SameFile(options.csv_path, options.json_path)) {
    return "-o and --json name the same file " + line.csv;
  }
  // Every given output is compared with every given input by resolved name; a link to an input is
  // caught later, in RunDose.
  for (const std::string* output : {&options.csv_path, &options.json_path}) {
    if (output->empty()) continue;
    for (const std::string* input : {&options.model_path, &options.e50_path, &options.s_path,
                                     &options.regions_path, &options.weights_path}) {
      if (!input->empty() && SameFile(*output, *input)) {
        return "the output " + *output + " would overwrite the input " + *input;
      }
    }
  }
  return options;
}

void AddDoseCommand(CommandLine& command_line) {
  auto arguments = std::make_shared<DoseArguments>();
  command_line.AddCommand(
      "dose", "committed dose of a TOML model's intakes from coefficient tables you supply",
      [arguments](CLI::App& command) {
        command.add_option("MODEL.toml", arguments->model, "the model file, relative to DIR")
            ->required();
        command
            .add_option("--e50", arguments->e50,
                        "committed effective dose coefficients: nuclide,intake_route,sv_per_bq")
            ->type_name("FILE");
        command
            .add_option("--s-coefficients", arguments->s_coefficients,
                        "S-coefficients: nuclide,source,target,sv_per_transformation")
            ->type_name("FILE");
        command
            .add_option("--regions", arguments->regions,
                        "source regions of the compartments: nuclide,compartment,source\n"
                        "(nuclide * for every nuclide); without it each compartment is its own")
            ->type_name("FILE");
        command
            .add_option("--tissue-weights", arguments->tissue_weights,
                        "tissue weighting factors: target,weight")
            ->type_name("FILE");
        command
            .add_option("--commitment-y", arguments->commitment_y,
                        "years counted from each intake (default 50)")
            ->type_name("YEARS");
        command.add_option("-o", arguments->csv, "the dose as CSV, relative to DIR")
            ->type_name("FILE");
        command.add_option("--json", arguments->json, "the dose as JSON, relative to DIR")
            ->type_name("FILE");
        command.footer(
            "E = sum of intake x e(50) with --e50 (each intake needs its route); with\n"
            "--s-coefficients, H_T = sum over source regions of transformations x S(T <- S)\n"
            "and E = sum of w_T H_T. Status 2: a table or the model refused (file, line and\n"
            "column named); 3: written, with warnings.");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        arguments->directory = common.directory;
        auto options = DoseOptionsOf(*arguments);
        // A usage error goes to ReportUsageError, whose return value becomes the command's status.
        if (auto* message = std::get_if<std::string>(&options)) {
          return ReportUsageError(err, "dose", *message);
        }
        return RunDose(std::get<DoseOptions>(options), out, err);
      });
}

int RunDose(const DoseOptions& options, std::ostream& out, std::ostream& err) {
  // DoseOptionsOf refuses an output named as an input; a link to one is
  // refused here, by what the files are on disk.
  if (Status apart = CheckNoneIsAnInput({options.csv_path, options.json_path},
                                        {options.model_path, options.e50_path, options.s_path,
                                         options.regions_path, options.weights_path});
      !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  // The model is read with its hash, like the tables, so the provenance also identifies it.
  auto model_file = ReadInput(options.model_path, "model");
  if (!model_file) {
    err << "zarnel: " << model_file.error().Text() << '\n';
    return kExitInput;
  }
  Result<TomlModel> read = ParseTomlModel(model_file->text, options.model_path);
  if (!read) {
    err << "zarnel: " << read.error().Text() << '\n';
    return kExitInput;
  }
  for (const Error& warning : read->warnings) err << "zarnel: warning: " << warning.Text() << '\n';
  const ChainModel& model = read->model;

  DoseProvenance provenance;
  provenance.model = model_file->input;
  // DoseOptionsOf guarantees that exactly one of the two routes was given, so an empty e50 path
  // means the S route.
  auto dose = options.e50_path.empty() ? DoseFromSFiles(options, model, provenance)
                                       : DoseFromE50File(options, model, provenance);
  if (!dose) {
    err << "zarnel: " << dose.error().Text() << '\n';
    return kExitInput;
  }
  // The model's warnings count among the dose's (and go into its files).
  dose->warnings.insert(dose->warnings.begin(), read->warnings.begin(), read->warnings.end());

  out << DoseTableText(model, *dose, provenance);
  // Each text is built only when its path is given. CSV is written before JSON, and a failed write
  // stops with status 2, leaving any file already written in place.
  for (const auto& [path, text] :
       {std::pair(options.csv_path,
                  options.csv_path.empty() ? "" : DoseCsv(model, *dose, provenance)),
        std::pair(options.json_path,
                  options.json_path.empty() ? "" : DoseJson(model, *dose, provenance))}) {
    if (path.empty()) continue;
    if (Status written = WriteFileAtomically(path, text); !written) {
      err << "zarnel: " << written.error().Text() << '\n';
      return kExitInput;
    }
    out << "zarnel: wrote " << path << '\n';
  }
  // The model's warnings fill the front of the list and were already printed above, so printing
  // starts after them. With 2 model warnings and 1 dose warning, the list holds 3 and only index 2
  // is printed here.
  for (std::size_t i = read->warnings.size(); i < dose->warnings.size(); ++i)
    err << "zarnel: warning: " << dose->warnings[i].Text() << '\n';
  // Model warnings alone also give status 3, since they are part of the list.
  return dose->warnings.empty() ? kExitOk : kExitIncomplete;
}

}  // namespace zarnel
