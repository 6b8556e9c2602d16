/*
 * Adds `zarnel merge` to the command line and runs it. The parsed line is collected in
 * MergeArguments, checked by the same rules as `zarnel sample` and turned into MergeOptions.
 * RunMerge then refuses outputs that name a part, reads and parses each part in the order given,
 * merges the parts and writes through the sample writer. Every failure before the writing prints
 * "zarnel: " and the error text on `err` and returns kExitInput.
 */
#include "driver/merge_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "driver/command_line.h"
#include "text/file_identity.h"
#include "text/whole_file.h"
#include "uncertainty/sample_parts.h"

namespace zarnel {

// The -o, --samples and --plot rules come from SampleOptionsOf, so they cannot drift from `zarnel
// sample`; only the outputs of its result are kept, and a usage message from it is returned as it
// stands.
std::variant<MergeOptions, std::string> MergeOptionsOf(const MergeArguments& line) {
  // The outputs are those of a whole sampling run.
  SampleArguments sample;
  sample.directory = line.directory;
  sample.sets = 1;
  sample.outputs = line.outputs;
  sample.samples = line.samples;
  sample.plot_columns = line.plot_columns;
  sample.threads = line.threads;
  auto checked = SampleOptionsOf(sample);
  if (auto* message = std::get_if<std::string>(&checked)) return *message;
  MergeOptions options;
  options.outputs = std::get<SampleOptions>(checked).outputs;
  options.threads = line.threads;
  // Part paths are only resolved against the directory here; whether they exist is first found in
  // RunMerge.
  for (const std::string& part : line.parts)
    options.part_paths.push_back(OutputPath(line.directory, part));
  return options;
}

void AddMergeCommand(CommandLine& command_line) {
  // Shared by both lambdas: the first binds the options into it when the command is built, the
  // second reads it after parsing, and shared ownership keeps it alive as long as the command line
  // holds either lambda.
  auto arguments = std::make_shared<MergeArguments>();
  command_line.AddCommand(
      "merge", "put the parts of zarnel sample --shard together; write the bands",
      [arguments](CLI::App& command) {
        command.add_option("PART", arguments->parts, "the part files, in any order")->required();
        AddRepeatedOption(command, "-o", arguments->outputs, "FILE",
                          "the bands (.csv) or the chart (.png or .svg)");
        command
            .add_option("--samples", arguments->samples,
                        "also write every set's parameters and results")
            ->type_name("FILE");
        command
            .add_option("--plot", arguments->plot_columns,
                        "the columns to draw with their bands: a column's name, or a\n"
                        "group, compartment or quantity of every nuclide")
            ->type_name("COLUMN");
        command
            .add_option("--threads", arguments->threads,
                        "threads for the percentiles (default: every core)")
            ->type_name("T");
        command.footer(
            "The parts must be every shard of one run (the same model, N, seed, method and\n"
            "K), each once; the files written are those zarnel sample writes without --shard,\n"
            "byte for byte.");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        // Set before MergeOptionsOf, which resolves the part paths against it.
        arguments->directory = common.directory;
        auto options = MergeOptionsOf(*arguments);
        if (auto* message = std::get_if<std::string>(&options)) {
          return ReportUsageError(err, "merge", *message);
        }
        return RunMerge(std::get<MergeOptions>(options), out, err);
      });
}

int RunMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
  // Done before any part is read, so no output can be written over one of the parts.
  if (Status apart = CheckNoneIsAnInput(
          {options.outputs.bands_path, options.outputs.samples_path, options.outputs.chart_path},
          options.part_paths);
      !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  std::vector<SampleSlice> parts;
  // The parts are read in the order given; the first one that cannot be read or parsed ends the
  // command, and the parts read so far are dropped.
  for (const std::string& path : options.part_paths) {
    Result<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
      err << "zarnel: " << bytes.error().Text() << '\n';
      return kExitInput;
    }
    Result<SampleSlice> part = ReadSamplePart(*bytes, path);
    if (!part) {
      err << "zarnel: " << part.error().Text() << '\n';
      return kExitInput;
    }
    parts.push_back(std::move(*part));
  }
  // The paths go along with the parts, in the same order, so the merge's errors can name the file
  // concerned.
  Result<SampleSlice> whole = MergeSampleParts(std::move(parts), options.part_paths);
  if (!whole) {
    err << "zarnel: " << whole.error().Text() << '\n';
    return kExitInput;
  }
  // The exit code from here on is the one WriteSampleOutputs returns.
  return WriteSampleOutputs(*whole, options.outputs, options.threads, out, err);
}

}  // namespace zarnel
