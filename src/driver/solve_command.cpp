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
#include "solver/column_names.h"
#include "text/atomic_file.h"
#include "text/csv.h"
#include "text/file_identity.h"
#include "text/text_ops.h"
#include "zarnel/zarnel.h"

namespace zarnel {

namespace {

// The columns that a --plot name means: the column of that name, else the
// group, compartment or quantity of that name for every nuclide (letter
// case ignored).
std::vector<std::size_t> PlotColumns(const ChainTable& table, const std::string& wanted) {
  return ColumnsNamed(table.columns, wanted, 1);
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

std::string OutOfMemoryMessage(const ChainModel& model) {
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
  const double table = rows * columns * sizeof(double);
  return "not enough memory to solve the model (" + std::to_string(model.nuclides.size()) +
         (model.nuclides.size() == 1 ? " nuclide, " : " nuclides, ") +
         std::to_string(compartments) + " compartments, " + std::to_string(model.times_d.size()) +
         " output times): its results take about " + BytesText(table) + " as numbers (" +
         CsvNumber(rows) + " rows of up to " + CsvNumber(columns) + " columns) and about " +
         BytesText(table * 3) + " more as CSV text; solve fewer output times or split the model";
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
  CLI::App& command = command_line.AddCommand(
      "solve", "solve a TOML model exactly; write its results as CSV and a chart",
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        arguments->directory = common.directory;
        const Result<SolveOptions> options = SolveOptionsOf(*arguments);
        if (!options) return ReportUsageError(err, "solve", options.error().message);
        return RunSolve(*options, out, err);
      });
  command.add_option("MODEL.toml", arguments->model, "the model file, relative to DIR")->required();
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
}

std::optional<double> BodyEmptyFrom(const ChainTable& table) {
  std::vector<std::size_t> body;
  const std::string suffix = ":body";
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string& name = table.columns[c];
    if (name.size() > suffix.size() && name.ends_with(suffix)) body.push_back(c);
  }
  const std::size_t rows = table.Rows();
  if (body.empty() || rows == 0) return std::nullopt;
  std::size_t from = rows;  // the first row of the empty stretch at the end
  while (from > 0 && std::all_of(body.begin(), body.end(),
                                 [&](std::size_t c) { return table.At(from - 1, c) == 0; })) {
    --from;
  }
  if (from == rows) return std::nullopt;
  return table.At(from, 0);
}

namespace {

// Solves `model` and writes its CSV file and chart: RunSolve past
// the reading of the model.
int SolveAndWrite(const SolveOptions& options, const ChainModel& model, const std::string& csv_path,
                  bool no_warnings, std::ostream& out, std::ostream& err) {
  const Result<ChainTable> solved = SolveModel(model);
  if (!solved) {
    err << "zarnel: " << options.model_path
        << ": cannot solve the model: " << solved.error().message << '\n';
    return kExitInput;
  }
  const ChainTable* table = &*solved;

  // Everything that can be refused is checked before anything is written.
  std::vector<std::size_t> plotted;
  for (const std::string& name : options.plot_columns) {
    std::vector<std::size_t> columns = PlotColumns(*table, name);
    if (columns.empty()) {
      err << "zarnel: no column " << name << " to plot in the results of " << options.model_path
          << " (a column such as " << (table->columns.size() > 1 ? table->columns[1] : "")
          << ", or a "
          << "group, compartment or quantity name)\n";
      return kExitInput;
    }
    plotted.insert(plotted.end(), columns.begin(), columns.end());
  }

  if (Status written = WriteFileAtomically(csv_path, ChainTableCsv(*table)); !written) {
    err << "zarnel: " << written.error().Text() << '\n';
    return kExitInput;
  }
  out << "zarnel: wrote " << csv_path << '\n';
  if (const std::optional<double> empty = BodyEmptyFrom(*table)) {
    err << "zarnel: the body is empty from " << CsvNumber(*empty)
        << " d on (every nuclide's body column is 0 from there)\n";
  }

  if (!plotted.empty()) {
    std::vector<DataSeries> series;
    std::vector<std::string> names;
    for (std::size_t c : plotted) {
      names.push_back(table->columns[c]);
      DataSeries s;
      s.name = table->columns[c];
      for (std::size_t r = 0; r < table->Rows(); ++r) {
        s.x.push_back(table->At(r, 0));
        s.y.push_back(table->At(r, c));
      }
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
  // The results, their CSV text and the chart are made in memory: a model
  // too large for it is refused, with its size, instead of ending the
  // program. Nothing has been written then (a file is renamed into place
  // only when whole).
  try {
    return SolveAndWrite(options, *model, csv_path, warnings.empty(), out, err);
  } catch (const std::bad_alloc&) {
    err << "zarnel: " << options.model_path << ": " << OutOfMemoryMessage(*model) << '\n';
    return kExitInput;
  }
}

}  // namespace zarnel
