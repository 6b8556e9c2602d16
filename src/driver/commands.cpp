/*
 * Sets up the `run` and `list` commands, registers every other command, and carries out a run with
 * nobody at the keyboard. RunHeadless checks the directory and input files, finds the listed
 * model, runs it on a console that never waits for a key, and passes each chart to ImageCharts,
 * which writes PNG files under output/ and keeps a failure flag that is read once plotting ends. A
 * stepping run is then compared with the exact solution for accuracy warnings. The shared helpers
 * turn paths and errors into the user's own words and outcomes into exit statuses.
 */
#include "driver/commands.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>

#include "driver/accuracy.h"
#include "driver/check_command.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/convert_command.h"
#include "driver/dose_command.h"
#include "driver/fit_command.h"
#include "driver/graph_command.h"
#include "driver/headless_kits.h"
#include "driver/input_selection.h"
#include "driver/main_sequence.h"
#include "driver/merge_command.h"
#include "driver/model_reading.h"
#include "driver/plot_command.h"
#include "driver/run_listeners.h"
#include "driver/run_model.h"
#include "driver/sample_command.h"
#include "driver/sensitivity_command.h"
#include "driver/solve_command.h"
#include "driver/system_clock.h"
#include "plot/activity_chart.h"
#include "plot/drawing.h"
#include "plot/image/chart_image.h"
#include "solver/result_files.h"
#include "text/cp437.h"
#include "text/csv.h"
#include "text/file_channel.h"
#include "text/result_path.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// A stepping run warns when a quantity is off by more than this fraction.
constexpr double kAccuracyWarning = 0.01;
// At most this many quantities are named; the rest are counted.
constexpr std::size_t kAccuracyWarningsShown = 5;

// Console lines as plain UTF-8 text, one a line.
class PlainLines : public ScreenListener {
 public:
  PlainLines(std::ostream& out, bool quiet) : out_(out), quiet_(quiet) {}
  // Each line is converted from CP437 and flushed right away, so stdout keeps pace with the
  // warnings on `err`; --quiet drops the lines but leaves the listener attached.
  void OnLine(std::string_view line) override {
    if (!quiet_) out_ << Cp437ToUtf8(line) << '\n' << std::flush;
  }

 private:
  std::ostream& out_;
  bool quiet_;
};

// Names are joined with ", ", each converted from CP437; an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + Cp437ToUtf8(name);
  return text;
}

// Saves every complete chart as output/MODEL.CHART.png; says on `err` which
// could not be written, and remembers that one did not.
class ImageCharts : public ChartSink {
 public:
  ImageCharts(FileSystem& fs, std::ostream& err) : fs_(fs), err_(err) {}
  void ChartComplete(std::string_view model, std::string_view chart,
                     const ChartFigure& figure) override {
    // The name is a program-side path with the backslash separator, which HostPath turns into a
    // host path; SafeFileComponent keeps model and chart names from adding separators.
    std::string name = std::string(kOutputDirectory) + "\\" + SafeFileComponent(model) + "." +
                       SafeFileComponent(chart) + ".png";
    // A symbolic link at the chart's path is refused and left alone.
    if (Status saved = SaveChartImage(figure, ChartTheme::Dark, fs_.HostPath(name), fs_.Calls());
        !saved) {
      // A failed image does not stop the run; the flag lets RunHeadless return status 2 after
      // every chart has been tried.
      err_ << "zarnel: could not write the chart image " << saved.error().Text() << '\n';
      failed_ = true;
    }
  }
  // True when a chart image could not be written.
  bool Failed() const { return failed_; }

 private:
  FileSystem& fs_;
  std::ostream& err_;
  bool failed_ = false;
};

// After a stepping run: the exact solution of the same model, and a warning
// for every quantity that the stepping puts more than 1 % off at some
// report time (values of at least kSmallestCompared).
void WarnAboutAccuracy(const CollectedRun& stepping, const CollectedRun& exact,
                       const std::string& model_name, std::ostream& err) {
  // Only quantities more than 1 % off are kept; the sign is dropped because `relative` may be
  // negative.
  std::vector<QuantityError> off;
  for (const QuantityError& error : CompareWithExact(stepping, exact)) {
    if (std::fabs(error.relative) > kAccuracyWarning) off.push_back(error);
  }
  // The stable sort puts the largest errors first and keeps CompareWithExact's order for ties.
  std::stable_sort(off.begin(), off.end(), [](const QuantityError& a, const QuantityError& b) {
    return std::fabs(a.relative) > std::fabs(b.relative);
  });
  // For example, with 8 quantities off, 5 are named and the last line says "3 more".
  const std::size_t shown = std::min<std::size_t>(off.size(), kAccuracyWarningsShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const QuantityError& e = off[i];
    err << "zarnel: warning: the stepping result " << Cp437ToUtf8(e.quantity) << " is off by "
        << PercentText(e.relative) << " at " << CsvNumber(e.time_d) << " d ("
        << CsvNumber(e.stepping) << " against the exact " << CsvNumber(e.exact) << ")\n";
  }
  if (off.size() > shown) {
    err << "zarnel: warning: " << off.size() - shown << " more quantities are off by more than "
        << kAccuracyWarning * 100 << " %\n";
  }
  // The hint about --exact and `zarnel check` appears only when at least one quantity is off.
  if (!off.empty()) {
    err << "zarnel: warning: 'zarnel run --exact " << Cp437ToUtf8(TrimRight(model_name))
        << "' writes the exact numbers; 'zarnel check " << Cp437ToUtf8(TrimRight(model_name))
        << "' suggests step sizes\n";
  }
}

void AddRunCommand(CommandLine& command_line) {
  // The declaration and the action share one options struct, so values parsed into it reach
  // RunHeadless; the declaration runs only when `run` is named or the whole help is shown.
  auto options = std::make_shared<RunCommandOptions>();
  command_line.AddCommand(
      "run", "run MODEL without a person; save its charts as PNG",
      [options](CLI::App& command) {
        command
            .add_option("MODEL", options->model, "the model, as 'zarnel list' names it (any case)")
            ->required();
        AddRepeatedOption(command, "--plot", options->groups, "GROUP",
                          "after the run, draw GROUP's activity chart (or Total's)");
        command.add_flag("--quiet", options->quiet, "no console text on stdout");
        command.add_flag("--exact", options->exact,
                         "the rows at exactly each report time, from the exact solution\n"
                         "instead of the steps (no accuracy warnings)");
        command.footer(
            "MODEL runs as if chosen in the interactive program's model list: every key wait\n"
            "continues at once, the console text goes to stdout as plain lines, the result\n"
            "files go to output/ (with output/MODEL.csv beside them), and every chart drawn\n"
            "is saved as output/MODEL.CHART.png. A stepping run warns where it is more than\n"
            "1 % off the exact solution. Status 3: the run stopped short of a report time.");
      },
      [options](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        // -C is parsed into the common options, not into this struct, so the directory is copied
        // in only when the action runs.
        options->directory = common.directory;
        return RunHeadless(*options, out, err);
      });
}

// `list` takes no positionals or options, so it uses the form of AddCommand without a declaration.
void AddListCommand(CommandLine& command_line) {
  auto options = std::make_shared<ListOptions>();
  command_line.AddCommand(
      "list", "print the model names, one a line, in the order of the model list",
      [options](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        options->directory = common.directory;
        return ListModels(*options, out, err);
      });
}

}  // namespace

bool DirectoryUsable(const std::string& dir, std::ostream& err) {
  // The error_code overload makes a missing or unreadable path return false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    err << "zarnel: " << dir << " is not a directory\n";
    return false;
  }
  return true;
}

// An absolute file, or the directory ".", leaves the path unchanged; otherwise "work" and
// "out.csv" give "work/out.csv".
std::string OutputPath(const std::string& directory, const std::string& file) {
  const std::filesystem::path path(file);
  if (path.is_absolute() || directory == ".") return file;
  return (std::filesystem::path(directory) / path).string();
}

// Letters, digits, '_', '-' and '+' are kept, and '.' only once something precedes it, so no name
// starts with a dot: "..x" gives "_.x", non-ASCII bytes become '_', and an empty name gives "_".
std::string SafeFileComponent(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == '+' || (c == '.' && !safe.empty());
    safe += keep ? c : '_';
  }
  return safe.empty() ? "_" : safe;
}

// The commands are listed in the program's help in this order.
void AddCommands(CommandLine& command_line) {
  AddRunCommand(command_line);
  AddListCommand(command_line);
  AddPlotCommand(command_line);
  AddGraphCommand(command_line);
  AddConvertCommand(command_line);
  AddSolveCommand(command_line);
  AddFitCommand(command_line);
  AddDoseCommand(command_line);
  AddSampleCommand(command_line);
  AddSensitivityCommand(command_line);
  AddMergeCommand(command_line);
  AddCheckCommand(command_line);
}

// With directory "work" made canonical as "/home/u/work", the host path
// "/home/u/work/output/a.csv" gives "work/output/a.csv"; a path outside the directory stays as the
// host gave it, and a leading "./" is stripped.
std::string PathOnDisk(const FileSystem& fs, const std::string& directory,
                       std::string_view program_path) {
  namespace stdfs = std::filesystem;
  const stdfs::path host = fs.HostPath(program_path);
  // The file system's directory may have become canonical on the way; the
  // path is told from the directory as the user gave it.
  std::error_code ec;
  const stdfs::path base = stdfs::weakly_canonical(directory, ec);
  stdfs::path path = host;
  if (!ec && host.is_absolute()) {
    const stdfs::path within = host.lexically_relative(base);
    if (!within.empty() && *within.begin() != "..") path = stdfs::path(directory) / within;
  }
  std::string text = path.lexically_normal().string();
  if (text.starts_with("./")) text.erase(0, 2);
  return text;
}

// The error is taken by value, so rewriting its file path leaves the caller's copy as it was.
std::string ErrorTextOnDisk(const FileSystem& fs, const std::string& directory, Error error) {
  if (!error.file.empty()) error.file = PathOnDisk(fs, directory, error.file);
  return Cp437ToUtf8(error.Text());
}

std::string MissingInputFiles(const InputFilesFound& found) {
  std::vector<std::string> missing;
  if (!found.report_times) missing.emplace_back("writim.dat");
  if (!found.step_schedule) missing.emplace_back("timin.dat");
  if (!found.model_files) missing.emplace_back("input/*.inp");
  return JoinNames(missing);
}

// Completed gives 0, or 3 when the summary is incomplete; no model chosen gives 0; missing inputs
// and every failure outcome give 2, the failures with the stored error, or an empty Error when
// none was stored.
int SessionStatus(const Session& session, const std::string& directory, std::ostream& err) {
  switch (session.outcome) {
    case RunOutcome::Completed:
      if (!session.summary.Incomplete()) return kExitOk;
      err << "zarnel: incomplete: " << IncompleteReason(session.summary) << '\n';
      return kExitIncomplete;
    case RunOutcome::NoModelChosen:
      return kExitOk;
    case RunOutcome::InputFilesMissing:
      err << "zarnel: missing in " << directory << ": " << MissingInputFiles(session.input_files)
          << '\n';
      return kExitInput;
    case RunOutcome::InputRejected:
    case RunOutcome::ResultFileFailed:
    case RunOutcome::WriteFailed:
    case RunOutcome::ReadBackFailed:
      break;
  }
  err << "zarnel: " << ErrorTextOnDisk(session.fs, directory, session.error.value_or(Error{}))
      << '\n';
  return kExitInput;
}

namespace {

// The groups of --plot, each drawn as the post-run plot draws it; a
// warning on `err` for each name that is not a group of the model.
Status PlotRequestedGroups(FileSystem& fs, ImageCharts& charts, ChartDevice& device,
                           const RunResult& run, const std::string& model_name,
                           const std::vector<std::string>& wanted_groups, std::ostream& err) {
  // Each requested group is drawn from the same starting cursor row.
  const int start_row = device.screen.CursorRow();
  std::vector<std::string> unmatched_groups;
  const std::vector<std::string> groups = ListedGroups(*run.model);
  for (const std::string& wanted : wanted_groups) {
    // Zero means no match; otherwise k is a 1-based index into the listed groups.
    const int k = ListedGroupColumn(*run.model, wanted);
    if (k == 0) {
      unmatched_groups.push_back(wanted);
      continue;
    }
    const std::string& group = groups[static_cast<std::size_t>(k - 1)];
    if (Status plotted =
            PlotGroup(fs, &charts, device, *run.model, model_name, group, k, start_row);
        !plotted) {
      // The first plotting failure ends the loop, and the warnings for unmatched names are then
      // not printed.
      return plotted;
    }
  }
  for (const std::string& group : unmatched_groups) {
    err << "zarnel: warning: no group '" << group << "' to plot; the groups are "
        << JoinNames(groups) << '\n';
  }
  return {};
}

}  // namespace

// The steps run in order: directory, input files, model name, run, retention chart, --plot groups,
// accuracy, empty body, and completeness. The first failure returns 2.
int RunHeadless(const RunCommandOptions& line, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(line.directory, err)) return kExitInput;
  FileSystem fs(line.directory);
  Screen screen;
  PlainLines lines(out, line.quiet);
  screen.SetListener(&lines);
  // Nobody is there to press a key: no request is shown, no key awaited.
  const Console console{screen, /*attended=*/false};
  ShowBanner(screen);
  if (InputFilesFound found = CheckInputFiles(fs, console); !found.All()) {
    err << "zarnel: missing in " << line.directory << ": " << MissingInputFiles(found) << '\n';
    return kExitInput;
  }
  // An empty name means that the model is not in the model list.
  const std::string model_name = ListedName(fs, line.model);
  if (model_name.empty()) {
    screen.PrintLine("No file selected; ZARNEL aborts");
    err << "zarnel: " << NotListedMessage(line.model, line.directory) << '\n';
    return kExitInput;
  }

  HeadlessConsoleKit area(nullptr);
  RecordingGraphics graphics;
  ChartFigure figure;
  ChartDevice device{area, graphics, screen, &figure};
  SystemClock clock(/*pauses=*/false);
  RunDisplay display{console, device, clock, /*show_errors=*/false};
  RunOptions options;
  options.exact = line.exact;
  // Only a stepping run asks for the self-check, whose exact rows feed the accuracy warnings
  // below.
  options.self_check = !line.exact;
  options.display = &display;
  const RunResult run = RunModel(fs, model_name, options);
  if (run.outcome != RunOutcome::Completed) {
    err << "zarnel: " << ErrorTextOnDisk(fs, line.directory, run.error.value_or(Error{})) << '\n';
    return kExitInput;
  }
  ImageCharts charts(fs, err);
  // The retention chart is always saved, before any --plot group.
  figure.y.title = RetentionAxisTitle(IsChronicIntake(*run.model));
  charts.ChartComplete(TrimRight(model_name), "retention", SavedRetentionFigure(figure, run.rows));

  if (Status plotted = PlotRequestedGroups(fs, charts, device, run, model_name, line.groups, err);
      !plotted) {
    err << "zarnel: " << ErrorTextOnDisk(fs, line.directory, plotted.error()) << '\n';
    return kExitInput;
  }
  // A chart that could not be written gives status 2 although the result files exist, and the
  // accuracy and completeness messages are skipped.
  if (charts.Failed()) return kExitInput;
  if (run.exact_rows) WarnAboutAccuracy(run.rows, *run.exact_rows, model_name, err);
  // The empty-body note comes before the check for incompleteness, and both may be printed.
  if (run.summary.exhausted) {
    // The time is a sum of steps, whose rounding shows in the last digits
    // (10000.999999999998); twelve digits are more than the steps resolve.
    char when[32];
    std::snprintf(when, sizeof when, "%.12g", run.summary.last_time);
    err << "zarnel: the body is empty from " << when << " d on: the result files end there, output/"
        << Cp437ToUtf8(TrimRight(model_name))
        << ".csv goes on to the last report time with 0 in the body\n";
  }
  if (run.summary.Incomplete()) {
    err << "zarnel: incomplete: " << IncompleteReason(run.summary) << '\n';
    return kExitIncomplete;
  }
  return kExitOk;
}

int ListModels(const ListOptions& line, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(line.directory, err)) return kExitInput;
  FileSystem fs(line.directory);
  // Names are printed in the order ListModelNames returns them, converted from CP437 to UTF-8.
  for (const std::string& name : ListModelNames(fs)) out << Cp437ToUtf8(name) << '\n';
  return kExitOk;
}

}  // namespace zarnel
