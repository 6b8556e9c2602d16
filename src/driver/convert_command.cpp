/*
 * Converts a legacy model into the TOML model form. RunConvert checks the shape of both paths,
 * then that the output is neither the model nor the time grid file, and reads the model with
 * RunModel without solving it. It then translates the model with ChainModelFromLegacy, adds header
 * comments, and writes the text only after it parses back. It stops with status 2 at the first
 * problem. AddConvertCommand binds the command's arguments to a shared Arguments object that CLI11
 * fills before the run callback reads it.
 */
#include "driver/convert_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <ostream>

#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/model_reading.h"
#include "driver/run_model.h"
#include "model/legacy_conversion.h"
#include "model/model_input.h"
#include "model/toml_model.h"
#include "model/toml_model_writer.h"
#include "text/atomic_file.h"
#include "text/cp437.h"
#include "text/file_channel.h"
#include "text/file_identity.h"
#include "text/file_system.h"
#include "text/text_ops.h"

namespace zarnel {

int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  const fs::path model_path(options.model_path);
  const fs::path input_dir = model_path.parent_path();
  // The model must sit at WORKDIR/input/NAME.inp, with "input" in any letter case:
  // "runs/Input/model1.inp" passes with working directory "runs", while a bare "model1.inp" fails
  // because its parent is empty.
  if (LowerCase(input_dir.filename().string()) != "input" ||
      !HasExtension(options.model_path, ".inp")) {
    err << "zarnel: " << options.model_path
        << ": a legacy model is a file input/NAME.inp in a working directory that holds "
           "writim.dat\n";
    return kExitInput;
  }
  // For "input/model1.inp" the parent of "input" is empty, so the working directory becomes ".".
  fs::path working = input_dir.parent_path();
  if (working.empty()) working = ".";
  const std::string name = model_path.stem().string();
  if (!HasExtension(options.output_path, ".toml")) {
    err << "zarnel: " << options.output_path
        << ": a model of the TOML form is written to a file whose name ends in .toml\n";
    return kExitInput;
  }

  FileSystem files_of(working.string());
  // Both the model and the working directory's time grid file are read before the output is
  // written, so the output may be neither.
  if (Status apart = CheckNotAnInput(options.output_path,
                                     {options.model_path, files_of.HostPath(kTimeGridFile)});
      !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  // With solving and result files off, RunModel only reads writim.dat and the model; convert
  // creates nothing under output/. The model name is upper-cased, as a run names it.
  RunOptions read_only;
  read_only.model_file = ModelFilePath(name);
  read_only.solve = false;
  read_only.result_files = false;
  const RunResult run = RunModel(files_of, UpperCase(name), read_only);
  if (run.outcome != RunOutcome::Completed) {
    // A failed read that carries no error is reported with a default Error.
    err << "zarnel: " << ErrorTextOnDisk(files_of, working.string(), run.error.value_or(Error{}))
        << '\n';
    return kExitInput;
  }
  const Model* model = run.model.get();

  const Result<LegacyConversion> conversion =
      ChainModelFromLegacy(*model, UpperCase(name), options.model_path);
  if (!conversion) {
    err << "zarnel: cannot convert " << conversion.error().Text() << '\n';
    return kExitInput;
  }
  std::vector<std::string> comments = {
      "Converted by zarnel convert from " + options.model_path + " (legacy model form)",
      "and the report times of its writim.dat. Activities are per unit intake, as there:",
      "Ao is the acute intake at 0, Po with CTOUT the constant intake over [0, CTOUT).",
  };
  // A model with decay constant 0 gets no half-life note.
  if (model->DecayConstant > 0) {
    comments.push_back(
        "half_life_d is chosen so that ln 2 / half_life_d is the legacy decay constant");
    comments.push_back("0.6931471 / THALF = " + TomlNumber(model->DecayConstant) + " per day.");
  }
  comments.insert(comments.end(), conversion->notes.begin(), conversion->notes.end());
  const std::string text = TomlModelText(conversion->model, comments);

  // The file must read back as written; anything the new form refuses
  // (a name with ":", a name of a result column) is reported here.
  const Result<TomlModel> check = ParseTomlModel(text, options.output_path);
  if (!check) {
    err << "zarnel: cannot convert " << options.model_path
        << ": the result would not read back: " << check.error().Text() << '\n';
    return kExitInput;
  }
  // Writing happens only after the read-back check, so a text the TOML reader refuses never
  // reaches disk.
  if (Status written = WriteFileAtomically(options.output_path, text); !written) {
    err << "zarnel: " << written.error().Text() << '\n';
    return kExitInput;
  }
  out << "zarnel: wrote " << options.output_path << '\n';
  // Read-back warnings come after the "wrote" line; the file exists, but the status becomes 3.
  for (const Error& warning : check->warnings) {
    err << "zarnel: warning: " << warning.Text() << '\n';
  }
  // A cut list of report times gives status 3 even when the read-back raised no warning.
  if (model->times_cut) {
    err << "zarnel: warning: writim.dat holds more than " << kMaxTimes
        << " report times; like a run, the file keeps the first " << kMaxTimes << '\n';
    return kExitIncomplete;
  }
  return check->warnings.empty() ? kExitOk : kExitIncomplete;
}

void AddConvertCommand(CommandLine& command_line) {
  struct Arguments {
    std::string model;   // input/NAME.inp, relative to -C DIR
    std::string output;  // -o NAME.toml, relative to -C DIR
  };
  // Both lambdas hold the same Arguments: the first binds CLI11 options to its fields, and the
  // second reads them once the line is parsed.
  auto arguments = std::make_shared<Arguments>();
  command_line.AddCommand(
      "convert", "write a legacy model in the TOML model form",
      [arguments](CLI::App& command) {
        command
            .add_option("input/NAME.inp", arguments->model,
                        "the legacy model file, relative to DIR")
            ->required();
        command.add_option("-o", arguments->output, "the TOML file to write, relative to DIR")
            ->type_name("NAME.toml")
            ->required();
        command.footer(
            "The report times come from the writim.dat beside the model's input directory.");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        // Both paths are resolved against -C DIR before RunConvert checks them.
        return RunConvert({OutputPath(common.directory, arguments->model),
                           OutputPath(common.directory, arguments->output)},
                          out, err);
      });
}

}  // namespace zarnel
