/*
 * Turns a `zarnel sensitivity` command line into checked options and runs it. CLI11 fills a shared
 * SensitivityArguments, and SensitivityOptionsOf checks it into options or a usage message.
 * RunSensitivity reads the model and computes the sensitivity table. It then writes the CSV and,
 * when asked, a tornado chart of one column at the output time nearest --at, chosen by NearestTime
 * on a logarithmic scale. Failures return kExitInput, and model warnings turn a successful run
 * into kExitIncomplete.
 */
#include "driver/sensitivity_command.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>

#include "driver/command_line.h"
#include "driver/threads_note.h"
#include "driver/toml_model_file.h"
#include "plot/bar_chart.h"
#include "plot/image/chart_image.h"
#include "solver/column_names.h"
#include "text/atomic_file.h"
#include "text/csv.h"
#include "text/file_identity.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// A time for a chart's title: four significant digits ("354.8").
std::string ShortTime(double t) {
  // 32 characters are enough for any double at four significant digits. For example, 2.71828 gives
  // "2.718", and 36500 switches to exponent form as "3.65e+04", since general format drops
  // trailing zeros.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, t, std::chars_format::general, 4);
  return std::string(text, result.ptr);
}

}  // namespace

// Checks run in a fixed order and return the message of the first failure. Each signed count is
// checked before it is cast to unsigned.
std::variant<SensitivityOptions, std::string> SensitivityOptionsOf(
    const SensitivityArguments& line) {
  SensitivityOptions options;
  options.model_path = OutputPath(line.directory, line.model);
  // --sobol 0 asks for local sensitivities only, and a negative count is refused here.
  if (line.sobol < 0) return "--sobol " + std::to_string(line.sobol) + ": 0 or more rows";
  options.request.sobol_rows = static_cast<std::uint64_t>(line.sobol);
  if (line.seed < 0) return "--seed " + std::to_string(line.seed) + ": a whole number, 0 or more";
  options.request.seed = static_cast<std::uint64_t>(line.seed);
  if (line.threads < 0) return "--threads " + std::to_string(line.threads) + ": at least 1";
  options.request.threads = line.threads;
  options.request.columns = line.columns;
  // Each -o is routed by its lowercased extension: .csv to csv_path, and both .png and .svg to
  // chart_path. So a .png and an .svg together are refused as a second chart.
  for (const std::string& file : line.outputs) {
    const std::string extension = LowerCase(std::filesystem::path(file).extension().string());
    if (extension != ".csv" && extension != ".png" && extension != ".svg") {
      return "-o " + file + ": the sensitivities go to a .csv file, a chart to a .png or .svg file";
    }
    std::string& target = extension == ".csv" ? options.csv_path : options.chart_path;
    if (!target.empty()) return "-o " + file + ": a second " + extension + " file";
    target = OutputPath(line.directory, file);
  }
  if (options.csv_path.empty()) return std::string("-o SENS.csv is required");
  options.plot_column = line.plot;
  // at below 0 means --at was not given, and the default is -1. Zero and infinity are refused. A
  // NaN compares false with 0, so it counts as not given. plot_time_d keeps -1 when --at is
  // absent, and it is read only when a chart is drawn.
  const bool at_given = line.at >= 0;
  if (at_given && !(line.at > 0 && std::isfinite(line.at))) {
    return "--at " + CsvNumber(line.at) + ": a time after 0 (days)";
  }
  options.plot_time_d = line.at;
  // The chart, --plot and --at go all together: a chart lacking either option is refused, and
  // either option without a chart is refused.
  const bool chart = !options.chart_path.empty();
  if (chart && (line.plot.empty() || !at_given)) {
    return "-o " + options.chart_path + ": a tornado chart needs --plot COLUMN and --at T";
  }
  if (!chart && (!line.plot.empty() || at_given)) {
    return std::string("--plot and --at need -o FILE.png or -o FILE.svg for the chart");
  }
  return options;
}

void AddSensitivityCommand(CommandLine& command_line) {
  // The shared_ptr lets the option-binding lambda and the running lambda work on the same parsed
  // arguments.
  auto arguments = std::make_shared<SensitivityArguments>();
  command_line.AddCommand(
      "sensitivity", "sensitivities and Sobol indices of the results to the uncertainties",
      [arguments](CLI::App& command) {
        command.add_option("MODEL.toml", arguments->model, "the model file, relative to DIR")
            ->required();
        command
            .add_option("--sobol", arguments->sobol,
                        "also Sobol indices from N rows of Saltelli's design (N (d + 2)\n"
                        "solutions for d parameters)")
            ->type_name("N");
        command.add_option("--seed", arguments->seed, "the seed of the random numbers (default 1)")
            ->type_name("S");
        command
            .add_option("--threads", arguments->threads,
                        "threads to solve on (default: every core)")
            ->type_name("T");
        AddRepeatedOption(command, "--column", arguments->columns, "COLUMN",
                          "only these result columns (default: all)");
        AddRepeatedOption(command, "-o", arguments->outputs, "FILE",
                          "the sensitivities (.csv) or the tornado chart (.png or .svg)");
        command.add_option("--plot", arguments->plot, "the column of the tornado chart")
            ->type_name("COLUMN");
        command
            .add_option("--at", arguments->at,
                        "the time of the tornado chart (days; the nearest\noutput time)")
            ->type_name("T");
        command.footer(
            "One row per column, output time and parameter: column, time_d, parameter,\n"
            "local (d ln y / d ln k at the model's values), first_order, first_order_lo,\n"
            "first_order_hi, total, total_lo, total_hi (Sobol indices with bootstrap 95 %\n"
            "ranges, empty without --sobol).");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        arguments->directory = common.directory;
        auto options = SensitivityOptionsOf(*arguments);
        if (auto* message = std::get_if<std::string>(&options)) {
          return ReportUsageError(err, "sensitivity", *message);
        }
        std::optional<ProgressLine> progress;
        if (StderrIsTerminal()) progress.emplace(err);
        return RunSensitivity(std::get<SensitivityOptions>(options), out, err,
                              progress ? &*progress : nullptr);
      });
}

// Distance is |ln(time / t)|, a ratio rather than a difference. For example, with times 1, 10 and
// 100 and t = 50, 100 wins (ln 2 ≈ 0.69 against ln 5 ≈ 1.61), although 10 is nearer on a linear
// scale. Only a strictly smaller distance replaces the best, so on a tie the earlier time wins,
// and an empty list returns 0.
std::size_t NearestTime(const std::vector<double>& times_d, double t) {
  std::size_t best = 0;
  double distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < times_d.size(); ++i) {
    const double d = std::fabs(std::log(times_d[i] / t));
    if (d < distance) best = i, distance = d;
  }
  return best;
}

int RunSensitivity(const SensitivityOptions& options, std::ostream& out, std::ostream& err,
                   ProgressLine* progress) {
  // Output paths are checked against the model path before the model is read, so a clash leaves
  // nothing read or written.
  if (Status apart =
          CheckNoneIsAnInput({options.csv_path, options.chart_path}, {options.model_path});
      !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  bool warned = false;
  // warned is set by the model reader on warnings and only changes the final exit code.
  std::optional<ChainModel> model = ReadTomlModelFile(options.model_path, err, warned);
  if (!model) return kExitInput;
  SayWhenThreadsAreMissing(options.request.threads, err);
  Result<SensitivityTable> table = ComputeSensitivity(*model, options.request, progress);
  // The progress line is ended before any error message, so the message is not mixed into it.
  if (progress) progress->Finish();
  if (!table) {
    err << "zarnel: " << options.model_path << ": " << table.error().message << '\n';
    return kExitInput;
  }

  // The chart's column is checked before anything is written.
  std::optional<BarFigure> chart;
  if (!options.plot_column.empty()) {
    const std::vector<std::size_t> found = ColumnsNamed(table->columns, options.plot_column);
    // A tornado chart needs exactly one column. A name that matches several columns is refused
    // with the list of its matches, for example "means 3 columns (a, b, c); name one".
    if (found.size() != 1) {
      std::string list;
      for (std::size_t c : found) list += (list.empty() ? "" : ", ") + table->columns[c];
      err << "zarnel: --plot " << options.plot_column
          << (found.empty()
                  ? " names no column of the results (a column such as " +
                        (table->columns.empty() ? "" : table->columns[0]) + ")"
                  : " means " + std::to_string(found.size()) + " columns (" + list + "); name one")
          << '\n';
      return kExitInput;
    }
    const std::size_t column = found[0];
    // The title shows the output time actually used, not the --at value. For example, --at 50 over
    // times 1, 10 and 100 is titled "at 100 d".
    const std::size_t time = NearestTime(table->times_d, options.plot_time_d);
    const std::string title =
        table->columns[column] + " at " + ShortTime(table->times_d[time]) + " d";
    std::vector<BarSeries> series;
    const std::size_t d = table->parameters.size();
    const double none = std::numeric_limits<double>::quiet_NaN();
    // With Sobol indices, two series are drawn, first order and total, each with its bootstrap
    // range. An entry without Sobol values gets a NaN value, while its range bounds are still
    // added.
    if (table->sobol) {
      BarSeries first{"first order", {}, {}}, total{"total", {}, {}};
      for (std::size_t p = 0; p < d; ++p) {
        // At(column, time, p) picks the entry for this column, time and parameter, so each series
        // has d values in the order of table->parameters.
        const Sensitivity& s = table->At(column, time, p);
        first.values.push_back(s.has_sobol ? s.first_order : none);
        first.ranges.push_back({s.first_order_low, s.first_order_high});
        total.values.push_back(s.has_sobol ? s.total : none);
        total.ranges.push_back({s.total_low, s.total_high});
      }
      series = {first, total};
      chart = TornadoFigure(title + ": Sobol indices", "Sobol index (95 % bootstrap range)",
                            table->parameters, series, 1, kTornadoRows);
    } else {
      // Without --sobol, one series of local sensitivities is drawn, with NaN wherever has_local
      // is false.
      BarSeries local{"d ln y / d ln k", {}, {}};
      for (std::size_t p = 0; p < d; ++p) {
        const Sensitivity& s = table->At(column, time, p);
        local.values.push_back(s.has_local ? s.local : none);
      }
      series = {local};
      chart =
          TornadoFigure(title + ": local sensitivities", "Normalised sensitivity d ln y / d ln k",
                        table->parameters, series, 0, kTornadoRows);
    }
  }

  // The CSV holds the whole table, with every column, time and parameter, whether or not a chart
  // is drawn.
  if (Status written = WriteFileAtomically(options.csv_path, SensitivityCsv(*table)); !written) {
    err << "zarnel: " << written.error().Text() << '\n';
    return kExitInput;
  }
  out << "zarnel: wrote " << options.csv_path << '\n';
  if (chart) {
    if (Status written = SaveBarChartImage(*chart, ChartTheme::Dark, options.chart_path);
        !written) {
      err << "zarnel: " << written.error().Text() << '\n';
      return kExitInput;
    }
    out << "zarnel: wrote " << options.chart_path << '\n';
  }
  // Warnings from reading the model make a run that wrote everything return kExitIncomplete
  // instead of kExitOk.
  return warned ? kExitIncomplete : kExitOk;
}

}  // namespace zarnel
