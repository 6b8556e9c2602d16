#include "driver/solve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>

#include "driver/command_line.h"
#include "plot/image/chart_image.h"
#include "plot/series_chart.h"
#include "solver/chain_solution.h"
#include "solver/column_names.h"
#include "text/atomic_file.h"
#include "text/csv.h"
#include "text/file_identity.h"
#include "text/line_sink.h"
#include "text/text_ops.h"
#include "zarnel/zarnel.h"

namespace zarnel {

namespace {

// The columns that a --plot name means: the column of that name, else the
// group, compartment or quantity of that name for every nuclide (letter
// case ignored).
std::vector<std::size_t> PlotColumns(const std::vector<std::string>& columns,
                                     const std::string& wanted) {
  return ColumnsNamed(columns, wanted, 1);
}

}  // namespace

std::string ValueAxisTitle(const std::vector<std::string>& columns) {
  std::vector<std::string> kinds;
  for (const std::string& column : columns) {
    const std::size_t colon = column.find(':');
    const std::string part = colon == std::string::npos ? column : column.substr(colon + 1);
    std::string kind = "Activity (Bq)";
    if (part.starts_with("U:")) {
      kind = "Nuclear transformations";
    } else if (part == "urine_per_d" || part == "feces_per_d") {
      kind = "Excretion rate (Bq/d)";
    }
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  std::string title;
  for (const std::string& kind : kinds) title += (title.empty() ? "" : ", ") + kind;
  return title;
}

namespace {

// A byte count as a person reads it: "4.8 GB", "320 MB", "12 kB".
std::string BytesText(double bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  int unit = 0;
  while (bytes >= 1000 && unit < 5) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, bytes < 10 && unit > 0 ? "%.1f %s" : "%.0f %s", bytes,
                units[unit]);
  return text;
}

}  // namespace

std::string OutOfMemoryMessage(const ChainModel& model, std::size_t plotted) {
  std::size_t compartments = 0;
  // The columns of the results: time, then per nuclide its compartments,
  // the transformations of its body compartments, the five quantities and
  // at most two columns per group.
  double columns = 1;
  for (const ChainNuclide& nuclide : model.nuclides) {
    compartments += nuclide.compartments.size();
    const auto sinks =
        static_cast<std::size_t>(std::count(nuclide.sink.begin(), nuclide.sink.end(), true));
    columns += static_cast<double>(2 * nuclide.compartments.size() - sinks +
                                   kNuclideColumns.size() + 2 * model.groups.size());
  }
  const double rows = static_cast<double>(model.times_d.size()) + 1;
  const double chunk = static_cast<double>(std::min(model.times_d.size(), kSampleChunk));
  // Each output time is held about six times over (the model's, the
  // solver's with the starts of the collections, its stretches); a chunk's
  // rows wait for their samples beside the states (with the bottles, and
  // copied once by the solver) at the starts of their collections.
  const double times = rows * 6 * sizeof(double);
  const double held = chunk * (columns + 4 * static_cast<double>(compartments)) * sizeof(double);
  const double drawn = static_cast<double>(plotted) * rows * 2 * sizeof(double);
  std::string message =
      "not enough memory to solve the model (" + std::to_string(model.nuclides.size()) +
      (model.nuclides.size() == 1 ? " nuclide, " : " nuclides, ") + std::to_string(compartments) +
      " compartments, " + std::to_string(model.times_d.size()) +
      " output times): it holds the output times (about " + BytesText(times) + "), the rows of " +
      CsvNumber(chunk) + " of them at a time (up to " + CsvNumber(columns) +
      " columns) with the states their 24-hour samples start from (about " + BytesText(held) +
      "), ";
  if (plotted > 0) {
    message += "the " + std::to_string(plotted) + " plotted column" + (plotted == 1 ? "" : "s") +
               " whole (about " + BytesText(drawn) + "), ";
  }
  return message +
         "and the solver's matrices, which grow as the square of the compartments that reach "
         "one another; solve fewer output times or split the model" +
         (plotted > 0 ? ", or plot fewer columns" : "");
}

Result<SolveOptions> SolveOptionsOf(const SolveArguments& line) {
  auto usage = [](std::string message) { return InputProblem("", 0, std::move(message)); };
  SolveOptions options;
  options.model_path = OutputPath(line.directory, line.model);
  options.plot_columns = line.plot_columns;
  for (const std::string& file : line.outputs) {
    const bool csv = HasExtension(file, ".csv");
    if (!csv && !HasExtension(file, ".png") && !HasExtension(file, ".svg")) {
      return usage("-o " + file +
                   ": the results go to a .csv file, a chart to a .png or .svg file");
    }
    std::string& target = csv ? options.csv_path : options.chart_path;
    if (!target.empty()) {
      return usage("-o " + file + ": a second " +
                   LowerCase(std::filesystem::path(file).extension().string()) + " file");
    }
    target = OutputPath(line.directory, file);
  }
  if (!options.chart_path.empty() && options.plot_columns.empty()) {
    return usage("-o " + options.chart_path + ": a chart needs --plot COLUMN");
  }
  if (options.chart_path.empty() && !options.plot_columns.empty()) {
    return usage("--plot needs -o FILE.png or -o FILE.svg for the chart");
  }
  return options;
}

void AddSolveCommand(CommandLine& command_line) {
  auto arguments = std::make_shared<SolveArguments>();
  command_line.AddCommand(
      "solve", "solve a TOML model exactly; write its results as CSV and a chart",
      [arguments](CLI::App& command) {
        command.add_option("MODEL.toml", arguments->model, "the model file, relative to DIR")
            ->required();
        AddRepeatedOption(command, "-o", arguments->outputs, "FILE",
                          "the CSV file (.csv) or the chart (.png or .svg), relative to DIR");
        command
            .add_option("--plot", arguments->plot_columns,
                        "the columns to draw: a column's name, or a group, compartment or\n"
                        "quantity of every nuclide")
            ->type_name("COLUMN");
        command.footer(
            "The CSV goes to MODEL.csv unless -o names a .csv file; a chart of the --plot\n"
            "columns needs -o with a .png or .svg file.");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        arguments->directory = common.directory;
        const Result<SolveOptions> options = SolveOptionsOf(*arguments);
        if (!options) return ReportUsageError(err, "solve", options.error().message);
        return RunSolve(*options, out, err);
      });
}

BodyEmptyWatch::BodyEmptyWatch(const std::vector<std::string>& columns) {
  const std::string suffix = ":body";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::string& name = columns[c];
    if (name.size() > suffix.size() && name.ends_with(suffix)) body_.push_back(c);
  }
}

void BodyEmptyWatch::Row(std::span<const double> row) {
  if (body_.empty()) return;
  if (std::all_of(body_.begin(), body_.end(), [&](std::size_t c) { return row[c] == 0; })) {
    if (!from_) from_ = row[0];
  } else {
    from_.reset();
  }
}

namespace {

// The lines of a CSV file, each with its LF, going to `file` as they come;
// the first failure is kept, and the lines after it are dropped.
class FileLines : public LineSink {
 public:
  explicit FileLines(AtomicFileWriter& file) : file_(file) {}
  void Line(std::string_view text) override {
    if (status_) status_ = file_.Write(text);
    if (status_) status_ = file_.Write("\n");
  }
  const Status& Outcome() const { return status_; }
  // Keeps `failure` as the outcome (the file could not be made) and
  // returns it.
  const Status& Fail(Status failure) {
    status_ = std::move(failure);
    return status_;
  }

 private:
  AtomicFileWriter& file_;
  Status status_;
};

// Solves `model` and writes its CSV file and chart: RunSolve past
// the reading of the model. The rows go to the CSV file as they are
// solved; only the plotted columns are kept, for the chart.
int SolveAndWrite(const SolveOptions& options, const ChainModel& model, const std::string& csv_path,
                  bool no_warnings, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> columns = ModelColumns(model);

  // Everything that can be refused is checked before anything is written.
  std::vector<std::size_t> plotted;
  for (const std::string& name : options.plot_columns) {
    std::vector<std::size_t> named = PlotColumns(columns, name);
    if (named.empty()) {
      err << "zarnel: no column " << name << " to plot in the results of " << options.model_path
          << " (a column such as " << (columns.size() > 1 ? columns[1] : "") << ", or a "
          << "group, compartment or quantity name)\n";
      return kExitInput;
    }
    plotted.insert(plotted.end(), named.begin(), named.end());
  }

  // The file is made when the first row comes, so that a model the
  // solver refuses leaves no trace.
  AtomicFileWriter file(csv_path);
  FileLines lines(file);
  CsvWriter csv(lines);
  bool opened = false;
  BodyEmptyWatch body(columns);
  std::vector<double> plotted_times;
  std::vector<std::vector<double>> plotted_values(plotted.size());
  const Status solved =
      SolveModelRows(model, model.times_d, [&](std::span<const double> row) -> Status {
        if (!opened) {
          if (Status made = file.Open(); !made) return lines.Fail(std::move(made));
          opened = true;
          csv.Header(columns);
        }
        csv.Row(row);
        if (!lines.Outcome()) return lines.Outcome();
        body.Row(row);
        if (!plotted.empty()) plotted_times.push_back(row[0]);
        for (std::size_t j = 0; j < plotted.size(); ++j)
          plotted_values[j].push_back(row[plotted[j]]);
        return {};
      });
  if (!lines.Outcome()) {
    err << "zarnel: " << lines.Outcome().error().Text() << '\n';
    return kExitInput;
  }
  if (!solved) {
    err << "zarnel: " << options.model_path
        << ": cannot solve the model: " << solved.error().message << '\n';
    return kExitInput;
  }
  if (Status written = file.Commit(); !written) {
    err << "zarnel: " << written.error().Text() << '\n';
    return kExitInput;
  }
  out << "zarnel: wrote " << csv_path << '\n';
  if (const std::optional<double> empty = body.From()) {
    err << "zarnel: the body is empty from " << CsvNumber(*empty)
        << " d on (every nuclide's body column is 0 from there)\n";
  }

  if (!plotted.empty()) {
    std::vector<DataSeries> series;
    std::vector<std::string> names;
    for (std::size_t j = 0; j < plotted.size(); ++j) {
      names.push_back(columns[plotted[j]]);
      DataSeries s;
      s.name = columns[plotted[j]];
      s.x = j + 1 == plotted.size() ? std::move(plotted_times) : plotted_times;
      s.y = std::move(plotted_values[j]);
      series.push_back(std::move(s));
    }
    const std::string title = model.title.empty() ? options.model_path : model.title;
    if (Status saved = SaveChartImage(LogLogFigure(title, ValueAxisTitle(names), series),
                                      ChartTheme::Dark, options.chart_path);
        !saved) {
      err << "zarnel: " << saved.error().Text() << '\n';
      return kExitInput;
    }
    out << "zarnel: wrote " << options.chart_path << '\n';
  }
  return no_warnings ? kExitOk : kExitIncomplete;
}

// How many columns the --plot names mean for `model`.
std::size_t PlottedCount(const ChainModel& model, const std::vector<std::string>& names) {
  const std::vector<std::string> columns = ModelColumns(model);
  std::size_t count = 0;
  for (const std::string& name : names) count += PlotColumns(columns, name).size();
  return count;
}

}  // namespace

int RunSolve(const SolveOptions& options, std::ostream& out, std::ostream& err) {
  std::string csv_path = options.csv_path;
  if (csv_path.empty())
    csv_path = std::filesystem::path(options.model_path).replace_extension(".csv").string();
  if (Status apart = CheckNoneIsAnInput({csv_path, options.chart_path}, {options.model_path});
      !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  std::vector<Error> warnings;
  const Result<ChainModel> model = LoadModel(options.model_path, &warnings);
  if (!model) {
    err << "zarnel: " << model.error().Text() << '\n';
    return kExitInput;
  }
  for (const Error& warning : warnings) err << "zarnel: warning: " << warning.Text() << '\n';
  // The rows go to the file as they are solved; what is held (the output
  // times, a chunk of rows, the plotted columns) may still be too much for
  // memory: such a model is refused, with its size, instead of ending the
  // program. No file is left then (the CSV is renamed into place only when
  // whole).
  try {
    return SolveAndWrite(options, *model, csv_path, warnings.empty(), out, err);
  } catch (const std::bad_alloc&) {
    err << "zarnel: " << options.model_path << ": "
        << OutOfMemoryMessage(*model, PlottedCount(*model, options.plot_columns)) << '\n';
    return kExitInput;
  }
}

}  // namespace zarnel
