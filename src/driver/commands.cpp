#include "driver/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "driver/accuracy.h"
#include "driver/headless_kits.h"
#include "driver/input_selection.h"
#include "driver/main_sequence.h"
#include "driver/model_reading.h"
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
  void OnLine(std::string_view line) override {
    if (!quiet_) out_ << Cp437ToUtf8(line) << '\n' << std::flush;
  }

 private:
  std::ostream& out_;
  bool quiet_;
};

// Names are matched without regard to letter case.
bool SameName(std::string_view a, std::string_view b) { return LowerCase(a) == LowerCase(b); }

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
    std::string name = std::string(kOutputDirectory) + "\\" + SafeFileComponent(model) + "." +
                       SafeFileComponent(chart) + ".png";
    // A symbolic link at the chart's path is refused and left alone.
    if (auto error = SaveChartImage(figure, ChartTheme::Dark, fs_.HostPath(name), fs_.Calls())) {
      err_ << "zarnel: could not write the chart image " << error->Text() << '\n';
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
void WarnAboutAccuracy(const RowCollector& rows, const std::string& model_name, std::ostream& err) {
  if (rows.StartModel() == nullptr) return;
  const std::optional<CollectedRun> exact = RunQuietly(*rows.StartModel(), true);
  if (!exact) return;
  std::vector<QuantityError> off;
  for (const QuantityError& error : CompareWithExact(rows.run, *exact)) {
    if (std::fabs(error.relative) > kAccuracyWarning) off.push_back(error);
  }
  std::stable_sort(off.begin(), off.end(), [](const QuantityError& a, const QuantityError& b) {
    return std::fabs(a.relative) > std::fabs(b.relative);
  });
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
  if (!off.empty()) {
    err << "zarnel: warning: 'zarnel run --exact " << Cp437ToUtf8(TrimRight(model_name))
        << "' writes the exact numbers; 'zarnel check " << Cp437ToUtf8(TrimRight(model_name))
        << "' suggests step sizes\n";
  }
}

}  // namespace

bool DirectoryUsable(const std::string& dir, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    err << "zarnel: " << dir << " is not a directory\n";
    return false;
  }
  return true;
}

std::string OutputPath(const std::string& directory, const std::string& file) {
  const std::filesystem::path path(file);
  if (path.is_absolute() || directory == ".") return file;
  return (std::filesystem::path(directory) / path).string();
}

std::string SafeFileComponent(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == '+' || (c == '.' && !safe.empty());
    safe += keep ? c : '_';
  }
  return safe.empty() ? "_" : safe;
}

std::string UsageText() {
  return "usage: zarnel [-C DIR] [--exact]   the interactive program, in a terminal\n"
         "       zarnel run [-C DIR] MODEL [--plot GROUP]... [--quiet] [--exact]\n"
         "                                   run MODEL without a person; save charts as PNG;\n"
         "                                   --exact: the exact solution, not the steps\n"
         "       zarnel list [-C DIR]        the model names, in list order\n"
         "       zarnel plot [-C DIR] MODEL GROUP... -o FILE [--theme dark|light]\n"
         "                                   draw the groups' activity from output/MODEL.act\n"
         "                                   on one chart into FILE (.png or .svg)\n"
         "       zarnel graph [-C DIR] MODEL -o FILE\n"
         "                                   draw MODEL as a diagram into FILE\n"
         "                                   (.svg, .png or .dot)\n"
         "       zarnel convert [-C DIR] input/NAME.inp -o NAME.toml\n"
         "                                   write a legacy model in the TOML model form\n"
         "       zarnel solve [-C DIR] MODEL.toml [-o OUT.csv] [--plot COLUMN... -o FILE]\n"
         "                                   solve a TOML model exactly; write the CSV\n"
         "                                   (default MODEL.csv) and a chart (.png/.svg)\n"
         "       zarnel check [-C DIR] MODEL [--tolerance PCT]\n"
         "                                   the model's warnings, the stepping error against\n"
         "                                   the exact solution, and a timin.dat that meets\n"
         "                                   PCT % (default 1)\n"
         "       zarnel --help | --version\n"
         "\n"
         "-C DIR works in DIR as if zarnel were started there. The working directory\n"
         "holds writim.dat, timin.dat, input/*.inp; results go to output/.\n"
         "Exit status: 0 done, 1 usage error, 2 input or output problem, 3 results\n"
         "written but incomplete or suspect.\n";
}

std::variant<CommandLine, std::string> ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  if (args.empty()) return line;
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    line.command = CommandLine::Command::Help;
    return args.size() == 1 ? std::variant<CommandLine, std::string>(line)
                            : std::string("--help takes no arguments");
  }
  if (first == "--version") {
    line.command = CommandLine::Command::Version;
    return args.size() == 1 ? std::variant<CommandLine, std::string>(line)
                            : std::string("--version takes no arguments");
  }
  if (first == "-C" || first == "--exact") {  // the interactive program
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--exact" && !line.exact) {
        line.exact = true;
      } else if (args[i] == "-C" && i + 1 < args.size() && line.directory == ".") {
        line.directory = args[++i];
      } else {
        return std::string("zarnel takes -C DIR and --exact, or a command");
      }
    }
    return line;
  }
  if (first == "run")
    line.command = CommandLine::Command::Run;
  else if (first == "list")
    line.command = CommandLine::Command::List;
  else if (first == "plot")
    line.command = CommandLine::Command::Plot;
  else if (first == "graph")
    line.command = CommandLine::Command::Graph;
  else if (first == "convert")
    line.command = CommandLine::Command::Convert;
  else if (first == "solve")
    line.command = CommandLine::Command::Solve;
  else if (first == "check")
    line.command = CommandLine::Command::Check;
  else
    return "unknown command '" + first + "'";

  std::vector<std::string> positional;
  bool directory_given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-C") {
      if (i + 1 >= args.size() || directory_given) return std::string("-C needs one directory");
      line.directory = args[++i];
      directory_given = true;
    } else if (arg == "-o" && line.command == CommandLine::Command::Solve) {
      if (i + 1 >= args.size()) return std::string("-o needs a file");
      line.outputs.push_back(args[++i]);
    } else if (arg == "--plot" && (line.command == CommandLine::Command::Run ||
                                   line.command == CommandLine::Command::Solve)) {
      if (i + 1 >= args.size()) return std::string("--plot needs a group name");
      line.groups.push_back(args[++i]);
    } else if (arg == "--quiet" && line.command == CommandLine::Command::Run) {
      line.quiet = true;
    } else if (arg == "--theme" && line.command == CommandLine::Command::Plot) {
      if (i + 1 >= args.size() || (args[i + 1] != "dark" && args[i + 1] != "light")) {
        return std::string("--theme takes dark or light");
      }
      line.theme = args[++i];
    } else if (arg == "--exact" && line.command == CommandLine::Command::Run) {
      line.exact = true;
    } else if (arg == "--tolerance" && line.command == CommandLine::Command::Check) {
      if (i + 1 >= args.size()) return std::string("--tolerance needs a percentage");
      const std::string& text = args[++i];
      char* end = nullptr;
      line.tolerance_percent = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || !(line.tolerance_percent > 0)) {
        return "--tolerance needs a positive percentage, not '" + text + "'";
      }
    } else if (arg == "-o" && (line.command == CommandLine::Command::Plot ||
                               line.command == CommandLine::Command::Graph ||
                               line.command == CommandLine::Command::Convert)) {
      if (i + 1 >= args.size() || !line.output.empty()) return std::string("-o needs one file");
      line.output = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else {
      positional.push_back(arg);
    }
  }

  switch (line.command) {
    case CommandLine::Command::Run:
      if (positional.size() != 1) return std::string("run needs exactly one MODEL");
      line.model = positional[0];
      break;
    case CommandLine::Command::Solve:
      if (positional.size() != 1) return std::string("solve needs exactly one MODEL.toml");
      line.model = positional[0];
      break;
    case CommandLine::Command::Convert:
      if (positional.size() != 1) return std::string("convert needs exactly one model file");
      if (line.output.empty()) return std::string("convert needs -o FILE");
      line.model = positional[0];
      break;
    case CommandLine::Command::List:
      if (!positional.empty()) return std::string("list takes no MODEL");
      break;
    case CommandLine::Command::Plot:
      if (positional.size() < 2) return std::string("plot needs MODEL and at least one GROUP");
      if (line.output.empty()) return std::string("plot needs -o FILE");
      line.model = positional[0];
      line.groups.assign(positional.begin() + 1, positional.end());
      break;
    case CommandLine::Command::Check:
      if (positional.size() != 1) return std::string("check needs exactly one MODEL");
      line.model = positional[0];
      break;
    case CommandLine::Command::Graph:
      if (positional.size() != 1) return std::string("graph needs exactly one MODEL");
      if (line.output.empty()) return std::string("graph needs -o FILE");
      line.model = positional[0];
      break;
    default:
      break;
  }
  return line;
}

int RunHeadless(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(line.directory, err)) return kExitInput;
  FileSystem fs(line.directory);
  Screen screen;
  PlainLines lines(out, line.quiet);
  screen.SetListener(&lines);

  std::size_t next_group = 0;
  std::vector<std::string> unmatched_groups;
  std::vector<std::string> group_entries;
  HeadlessConsoleKit console([&](const ListBoxRequest& box) -> std::string {
    if (box.style == kModelListBox) {
      for (const std::string& entry : box.entries) {
        if (SameName(entry, line.model)) return entry;
      }
      return "";
    }
    group_entries = box.entries;
    while (next_group < line.groups.size()) {
      const std::string& wanted = line.groups[next_group++];
      for (const std::string& entry : box.entries) {
        if (SameName(entry, wanted)) return entry;
      }
      unmatched_groups.push_back(wanted);
    }
    return "";
  });
  RecordingGraphics graphics;
  SystemClock clock(/*pauses=*/false);
  ImageCharts charts(fs, err);
  Session session(console, graphics, screen, fs, clock);
  session.charts = &charts;
  session.show_errors_on_console = false;
  session.exact = line.exact;
  RowCollector rows;
  if (!line.exact) session.report_listener = &rows;

  WINMAIN(session);

  switch (session.outcome) {
    case RunOutcome::Completed:
      for (const std::string& group : unmatched_groups) {
        err << "zarnel: warning: no group '" << group << "' to plot; the groups are "
            << JoinNames(group_entries) << '\n';
      }
      if (charts.Failed()) return kExitInput;
      if (!line.exact) WarnAboutAccuracy(rows, session.model_name, err);
      if (!session.summary.incomplete.empty()) {
        err << "zarnel: incomplete: " << session.summary.incomplete << '\n';
        return kExitIncomplete;
      }
      return kExitOk;
    case RunOutcome::InputFilesMissing: {
      std::vector<std::string> missing;
      if (!session.input_files.report_times) missing.push_back("writim.dat");
      if (!session.input_files.step_schedule) missing.push_back("timin.dat");
      if (!session.input_files.model_files) missing.push_back("input/*.inp");
      err << "zarnel: missing in " << line.directory << ": " << JoinNames(missing) << '\n';
      return kExitInput;
    }
    case RunOutcome::NoModelChosen:
      err << "zarnel: no model '" << line.model << "' in " << line.directory
          << "/input (zarnel list shows the models)\n";
      return kExitInput;
    case RunOutcome::InputRejected:
    case RunOutcome::ResultFileFailed:
    case RunOutcome::WriteFailed:
    case RunOutcome::ReadBackFailed:
      err << "zarnel: " << Cp437ToUtf8(session.error ? session.error->Text() : "input rejected")
          << '\n';
      return kExitInput;
  }
  return kExitInput;
}

int ListModels(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(line.directory, err)) return kExitInput;
  FileSystem fs(line.directory);
  for (const std::string& name : ListModelNames(fs)) out << Cp437ToUtf8(name) << '\n';
  return kExitOk;
}

}  // namespace zarnel
