/*
 * Turns a `zarnel sample` command line into checked options and runs it. CLI11 fills a shared
 * SampleArguments, and SampleOptionsOf checks it and returns either SampleOptions or a usage
 * message. RunSample then reads the model, samples the sets, and writes either one shard's part
 * file or the outputs of a whole run. WriteSampleOutputs turns a complete SampleSlice into the
 * bands CSV, an optional CSV of every set, and an optional band chart. Each failure is reported on
 * err and returns kExitInput, and model warnings turn a successful run into kExitIncomplete.
 */
#include "driver/sample_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "driver/command_line.h"
#include "driver/progress_line.h"
#include "driver/solve_command.h"
#include "driver/threads_note.h"
#include "driver/toml_model_file.h"
#include "plot/image/chart_image.h"
#include "plot/series_chart.h"
#include "solver/column_names.h"
#include "text/atomic_file.h"
#include "text/file_identity.h"
#include "text/text_ops.h"
#include "uncertainty/sample_parts.h"
#include "uncertainty/sample_statistics.h"
#include "zarnel/zarnel.h"

namespace zarnel {

namespace {

// Gives the lowercased extension with its dot, so "Out.CSV" gives ".csv". A name with no extension
// gives "", which is not one of the accepted kinds for a whole run.
std::string Extension(const std::string& file) {
  return LowerCase(std::filesystem::path(file).extension().string());
}

}  // namespace

// Splits at the first slash. Each side must be 1 to 9 characters that from_chars reads whole as an
// int, so the value stays inside int range and trailing text fails. For example, "2/3" gives shard
// 2 of 3, while "2/" and "1/2/3" give false, the last because "2/3" does not parse whole. shard
// and shards may already be overwritten when false is returned.
bool ParseShard(const std::string& text, int& shard, int& shards) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  auto whole = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 9) return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size();
  };
  const std::string_view view(text);
  // Both sides are parsed before the range check. Requiring 1 <= shard <= shards also forces
  // shards to be at least 1 and refuses a negative side such as "-1/2", which from_chars does
  // read.
  return whole(view.substr(0, slash), shard) && whole(view.substr(slash + 1), shards) &&
         shard >= 1 && shard <= shards;
}

// Checks run in a fixed order, and the message of the first failure is returned, so a line with
// several mistakes reports only the earliest one. Each signed value is checked before it is cast
// to unsigned.
std::variant<SampleOptions, std::string> SampleOptionsOf(const SampleArguments& line) {
  SampleOptions options;
  options.model_path = OutputPath(line.directory, line.model);
  SampleRequest& request = options.request;
  if (line.sets < 1) return "-n " + std::to_string(line.sets) + ": at least 1 parameter set";
  request.sets = static_cast<std::uint64_t>(line.sets);
  if (!MethodOfName(line.method, request.method)) {
    return "--method " + line.method + ": the methods are lhs, sobol and random";
  }
  if (line.seed < 0) return "--seed " + std::to_string(line.seed) + ": a whole number, 0 or more";
  request.seed = static_cast<std::uint64_t>(line.seed);
  if (line.threads < 0) return "--threads " + std::to_string(line.threads) + ": at least 1";
  request.threads = line.threads;
  request.columns = line.columns;
  request.producer = "zarnel " + std::string(LibraryVersion());
  // The shard branch returns early with only part_path set and outputs left empty. RunSample
  // relies on a non-empty part_path to write the part file instead of the whole-run outputs.
  if (!line.shard.empty()) {
    if (!ParseShard(line.shard, request.shard, request.shards)) {
      return "--shard " + line.shard + ": give I/K, the I-th of K shards (1 <= I <= K)";
    }
    if (!line.samples.empty() || !line.plot_columns.empty()) {
      return std::string(
          "--shard writes a part file only; --samples and --plot go to zarnel merge");
    }
    if (line.outputs.size() != 1) return std::string("--shard needs one -o PART, the part file");
    const std::string extension = Extension(line.outputs[0]);
    // Only the three whole-run kinds are refused here, so any other extension, or none at all, is
    // accepted as a part file. For example, --shard 2/4 -o b.csv is refused with the hint "-o
    // part-2.zpart".
    if (extension == ".csv" || extension == ".png" || extension == ".svg") {
      return "-o " + line.outputs[0] + ": a shard writes a part file, not a " + extension +
             " file (e.g. -o part-" + std::to_string(request.shard) + ".zpart)";
    }
    options.part_path = OutputPath(line.directory, line.outputs[0]);
    return options;
  }
  SampleOutputs& outputs = options.outputs;
  // Each -o is routed by its extension: .csv goes to bands_path, and both .png and .svg go to
  // chart_path. So "-o a.png -o a.svg" is refused as "a second .svg file", and so is a second
  // .csv.
  for (const std::string& file : line.outputs) {
    const std::string extension = Extension(file);
    if (extension != ".csv" && extension != ".png" && extension != ".svg") {
      return "-o " + file + ": the bands go to a .csv file, a chart to a .png or .svg file";
    }
    std::string& target = extension == ".csv" ? outputs.bands_path : outputs.chart_path;
    if (!target.empty()) return "-o " + file + ": a second " + extension + " file";
    target = OutputPath(line.directory, file);
  }
  // The bands CSV is the one required output of a whole run. The samples file is optional, and a
  // chart and --plot must come together, which is checked both ways below.
  if (outputs.bands_path.empty()) return std::string("-o BANDS.csv is required");
  if (!line.samples.empty()) outputs.samples_path = OutputPath(line.directory, line.samples);
  outputs.plot_columns = line.plot_columns;
  if (!outputs.chart_path.empty() && outputs.plot_columns.empty()) {
    return "-o " + outputs.chart_path + ": a chart needs --plot COLUMN";
  }
  if (outputs.chart_path.empty() && !outputs.plot_columns.empty()) {
    return std::string("--plot needs -o FILE.png or -o FILE.svg for the chart");
  }
  return options;
}

void AddSampleCommand(CommandLine& command_line) {
  // The arguments live in a shared_ptr captured by both lambdas. The first binds CLI11 options to
  // its fields, and the second reads those fields after parsing, so both work on the same object
  // for as long as either lambda exists.
  auto arguments = std::make_shared<SampleArguments>();
  command_line.AddCommand(
      "sample", "solve N drawn parameter sets; write percentile bands of the results",
      [arguments](CLI::App& command) {
        command.add_option("MODEL.toml", arguments->model, "the model file, relative to DIR")
            ->required();
        command.add_option("-n", arguments->sets, "the number of parameter sets")
            ->type_name("N")
            ->required();
        command.add_option("--method", arguments->method, "lhs (default), sobol or random")
            ->type_name("METHOD");
        command.add_option("--seed", arguments->seed, "the seed of the random numbers (default 1)")
            ->type_name("S");
        command
            .add_option("--threads", arguments->threads,
                        "threads to solve on (default: every core)")
            ->type_name("T");
        AddRepeatedOption(command, "--column", arguments->columns, "COLUMN",
                          "keep only these result columns (default: all)");
        command
            .add_option("--shard", arguments->shard,
                        "compute only the I-th of K slices of the sets")
            ->type_name("I/K");
        AddRepeatedOption(
            command, "-o", arguments->outputs, "FILE",
            "the bands (.csv), the chart (.png or .svg), or with --shard the part file");
        command
            .add_option("--samples", arguments->samples,
                        "also write every set's parameters and results")
            ->type_name("FILE");
        command
            .add_option("--plot", arguments->plot_columns,
                        "the columns to draw with their bands: a column's name, or a\n"
                        "group, compartment or quantity of every nuclide")
            ->type_name("COLUMN");
        command.footer(
            "The bands CSV has one row per output time and column: time_d, column, the\n"
            "percentiles 2.5, 5, 25, 50, 75, 95 and 97.5, the mean and the uncertainty\n"
            "factor sqrt(P97.5/P2.5). The same model, N, seed and method give the same file\n"
            "for any number of threads and shards; the parts of --shard I/K go together with\n"
            "zarnel merge.");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        // The directory is known only from the common options at run time. It is copied in before
        // SampleOptionsOf turns each file name into an OutputPath under it.
        arguments->directory = common.directory;
        auto options = SampleOptionsOf(*arguments);
        if (auto* message = std::get_if<std::string>(&options)) {
          return ReportUsageError(err, "sample", *message);
        }
        // A progress line is drawn only when stderr is a terminal, so redirected error output
        // carries no progress text, and RunSample receives nullptr otherwise.
        std::optional<ProgressLine> progress;
        if (StderrIsTerminal()) progress.emplace(err);
        return RunSample(std::get<SampleOptions>(options), out, err,
                         progress ? &*progress : nullptr);
      });
}

// Once the checks pass, files are written in this order: the bands CSV, the samples CSV, then the
// chart. A write failure after the first file leaves the earlier files in place.
int WriteSampleOutputs(const SampleSlice& whole, const SampleOutputs& outputs, int threads,
                       std::ostream& out, std::ostream& err) {
  // Everything that can be refused is checked before anything is written.
  std::vector<std::size_t> plotted;
  for (const std::string& name : outputs.plot_columns) {
    // One --plot name may expand to several columns, such as a group, compartment or quantity. The
    // indices come from whole.run.columns but are used in bands->columns, so both lists must be in
    // the same order.
    std::vector<std::size_t> columns = ColumnsNamed(whole.run.columns, name);
    if (columns.empty()) {
      err << "zarnel: no column " << name << " to plot among the sampled columns (a column such as "
          << (whole.run.columns.empty() ? "" : whole.run.columns[0])
          << ", or a group, compartment or quantity name)\n";
      return kExitInput;
    }
    plotted.insert(plotted.end(), columns.begin(), columns.end());
  }
  // Bands are computed for every sampled column, not only the plotted ones, because the bands CSV
  // holds them all. threads is passed through for the percentile work.
  Result<SampleBands> bands = BandsOf(whole, threads);
  if (!bands) {
    err << "zarnel: " << bands.error().Text() << '\n';
    return kExitInput;
  }
  if (Status written = WriteFileAtomically(outputs.bands_path, BandsCsv(*bands)); !written) {
    err << "zarnel: " << written.error().Text() << '\n';
    return kExitInput;
  }
  out << "zarnel: wrote " << outputs.bands_path << '\n';
  if (!outputs.samples_path.empty()) {
    if (Status written = WriteFileAtomically(outputs.samples_path, SamplesCsv(whole)); !written) {
      err << "zarnel: " << written.error().Text() << '\n';
      return kExitInput;
    }
    out << "zarnel: wrote " << outputs.samples_path << '\n';
  }
  if (plotted.empty()) return kExitOk;

  std::vector<BandSeries> series;
  std::vector<std::string> names;
  // Bands are stored time-major: the band of column c at time index t sits at t * columns + c. For
  // example, with 4 columns, column 2 at the third time is at 2 * 4 + 2 = 10.
  const std::size_t columns = bands->columns.size();
  for (std::size_t c : plotted) {
    BandSeries s;
    s.name = bands->columns[c];
    names.push_back(s.name);
    s.x = bands->times_d;
    for (std::size_t t = 0; t < bands->times_d.size(); ++t) {
      const Band& band = bands->bands[t * columns + c];
      // Percentiles are held in the order 2.5, 5, 25, 50, 75, 95, 97.5. Indices 0 and 6 give the
      // outer band, 1 and 5 the inner band, and 3 the median; the 25 and 75 percentiles are not
      // drawn.
      s.outer_low.push_back(band.percentiles[0]);
      s.inner_low.push_back(band.percentiles[1]);
      s.median.push_back(band.percentiles[3]);
      s.inner_high.push_back(band.percentiles[5]);
      s.outer_high.push_back(band.percentiles[6]);
    }
    series.push_back(std::move(s));
  }
  // For example, an untitled run of 1000 sets gives the title "Sample: median of 1000 sets".
  const std::string title = (whole.run.title.empty() ? std::string("Sample") : whole.run.title) +
                            ": median of " + std::to_string(whole.run.sets) + " sets";
  if (Status written = SaveChartImage(
          LogLogBandFigure(title, ValueAxisTitle(names), series, "5-95 %", "2.5-97.5 %"),
          ChartTheme::Dark, outputs.chart_path);
      !written) {
    err << "zarnel: " << written.error().Text() << '\n';
    return kExitInput;
  }
  out << "zarnel: wrote " << outputs.chart_path << '\n';
  return kExitOk;
}

int RunSample(const SampleOptions& options, std::ostream& out, std::ostream& err,
              ProgressLine* progress) {
  // Every output path is checked against the model path before the model is read, so a clash stops
  // the run with nothing read or written. Without --shard part_path is empty, and with --shard the
  // whole-run paths are empty.
  if (Status apart = CheckNoneIsAnInput({options.part_path, options.outputs.bands_path,
                                         options.outputs.samples_path, options.outputs.chart_path},
                                        {options.model_path});
      !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  bool warned = false;
  // ReadTomlModelFile reports its own problems on err and sets warned. warned changes nothing but
  // the final exit code.
  std::optional<ChainModel> model = ReadTomlModelFile(options.model_path, err, warned);
  if (!model) return kExitInput;
  SayWhenThreadsAreMissing(options.request.threads, err);
  Result<SampleSlice> slice = SampleSets(*model, options.request, progress);
  // The progress line is finished before any message is printed, so an error message never lands
  // inside it.
  if (progress) progress->Finish();
  if (!slice) {
    err << "zarnel: " << options.model_path << ": " << slice.error().message << '\n';
    return kExitInput;
  }
  int status = kExitOk;
  if (!options.part_path.empty()) {
    if (Status written = WriteFileAtomically(options.part_path, SamplePartBytes(*slice));
        !written) {
      err << "zarnel: " << written.error().Text() << '\n';
      return kExitInput;
    }
    // last is one past the final set, hence last - 1. For example, a slice with first 0 and last
    // 250 prints "sets 0 to 249".
    out << "zarnel: wrote " << options.part_path << " (shard " << slice->shard << "/"
        << slice->shards << ", sets " << slice->first << " to " << slice->last - 1 << ")\n";
  } else {
    status = WriteSampleOutputs(*slice, options.outputs, options.request.threads, out, err);
  }
  // Warnings turn an otherwise successful run into kExitIncomplete, while any failure status from
  // writing is returned unchanged.
  return status == kExitOk && warned ? kExitIncomplete : status;
}

}  // namespace zarnel
