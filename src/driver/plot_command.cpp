/*
 * Adds `zarnel plot` and runs it without a terminal. PlotCommand checks the directory and the
 * chart file's extension, reads the listed model, and resolves every group to its activity-file
 * column before it touches the activity file, whose header must match the model. Each group is
 * then drawn as the post-run plot draws it, on headless kits whose console lines go to `out`, and
 * its column is read again into a curve. All the curves go into one figure, which is saved unless
 * its path names the model or activity file. Any failure prints one "zarnel: " line on `err` and
 * returns kExitInput; success returns kExitOk.
 */
#include "driver/plot_command.h"

#include <CLI/CLI.hpp>
#include <deque>
#include <memory>
#include <ostream>

#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/headless_kits.h"
#include "driver/model_reading.h"
#include "plot/activity_chart.h"
#include "plot/drawing.h"
#include "solver/result_files.h"
#include "text/cp437.h"
#include "text/file_channel.h"
#include "text/file_identity.h"
#include "text/result_path.h"
#include "text/screen.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Console lines as plain UTF-8 text, one a line.
class LinesTo : public ScreenListener {
 public:
  explicit LinesTo(std::ostream& out) : out_(out) {}
  // Each console line is turned from code page 437 to UTF-8 and flushed at once, so it shows as
  // soon as it is drawn.
  void OnLine(std::string_view line) override { out_ << Cp437ToUtf8(line) << '\n' << std::flush; }

 private:
  std::ostream& out_;
};

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  // A comma and space go between names, not before the first: {"Lung", "Total"} gives "Lung,
  // Total".
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + Cp437ToUtf8(name);
  return text;
}

}  // namespace

// On a miss, `groups` is filled with every listed group for the error message and an empty
// GroupColumn is returned; on a hit, `groups` is left as it was and the name is taken as listed,
// not as typed.
GroupColumn ColumnOfGroup(const Model& model, std::string_view group,
                          std::vector<std::string>& groups) {
  const int k = ListedGroupColumn(model, group);
  if (k == 0) {
    groups = ListedGroups(model);
    return {};
  }
  return {k, ListedGroups(model)[static_cast<std::size_t>(k - 1)]};
}

int PlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err) {
  // Both checks come before any file is read, so a bad name or directory costs nothing.
  if (!DirectoryUsable(options.directory, err)) return kExitInput;
  if (!ChartImageFormatOf(options.output)) {
    err << "zarnel: " << options.output << ": the chart file name must end in .png or .svg\n";
    return kExitInput;
  }
  FileSystem fs(options.directory);
  const Result<ListedModel> read = ReadListedModel(fs, options.model, options.directory);
  if (!read) {
    err << "zarnel: " << ErrorTextOnDisk(fs, options.directory, read.error()) << '\n';
    return kExitInput;
  }
  const ListedModel& listed = *read;
  std::vector<GroupColumn> columns;
  // All the groups are resolved before the activity file is checked; the first unknown group ends
  // the command, naming the groups that do exist.
  for (const std::string& group : options.groups) {
    std::vector<std::string> groups;
    GroupColumn column = ColumnOfGroup(*listed.model, group, groups);
    if (column.k == 0) {
      err << "zarnel: no group '" << group << "' in " << Cp437ToUtf8(listed.name)
          << "; the groups are " << JoinNames(groups) << '\n';
      return kExitInput;
    }
    columns.push_back(column);
  }
  // The columns are the model's only when its run wrote the activity file
  // as the model is now.
  const std::string act = ResultPath(listed.name, ".act");
  if (Status checked = CheckActivityFileOf(fs, *listed.model, act); !checked) {
    err << "zarnel: " << ErrorTextOnDisk(fs, options.directory, checked.error()) << '\n';
    return kExitInput;
  }

  // Each group as the post-run plot shows it (its lines on `out`), then its
  // column read once more for the chart of them all.
  Screen screen;
  LinesTo lines(out);
  screen.SetListener(&lines);
  // The graphics area is set on the console kit before anything is drawn.
  HeadlessConsoleKit console(nullptr);
  RecordingGraphics graphics;
  ChartDevice device{console, graphics, screen};
  console.ConsoleGfx(kGraphicsArea.left, kGraphicsArea.top, kGraphicsArea.right,
                     kGraphicsArea.bottom);
  FileChannels files(fs);
  // The curves keep pointers into these lists, so they are sized once here and never resized
  // afterwards.
  std::deque<ReadBackList> times(columns.size());
  std::deque<ReadBackList> values(columns.size());
  std::vector<ActivityCurve> curves;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string choice = WordCase(columns[i].name);
    // The cursor row is taken afresh for each group, so each group's lines follow those of the
    // group before it.
    PlotCompartment(device, files, listed.name, choice, columns[i].k, screen.CursorRow(), times[i],
                    values[i]);
    const ReadBackRange range =
        ReadActivityColumn(files, listed.name, columns[i].k, times[i], values[i]);
    curves.push_back(ActivityCurve{choice, &times[i], &values[i], range});
  }

  const std::string title =
      curves.size() == 1 ? ActivityChartTitle(curves[0].name) : TrimRight(listed.name);
  ChartFigure figure = ActivityFigure(title, curves);
  figure.y.title = ActivityAxisTitle(IsChronicIntake(*listed.model));

  const std::string path = OutputPath(options.directory, options.output);
  // Checked only now, since the model file's path is known only after the model has been found.
  if (Status apart = CheckNotAnInput(path, {fs.HostPath(listed.file), fs.HostPath(act)}); !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  if (Status saved = SaveChartImage(figure, options.theme, path); !saved) {
    err << "zarnel: " << saved.error().Text() << '\n';
    return kExitInput;
  }
  // The path is printed as resolved against DIR, not as typed.
  out << "Chart written to " << path << '\n';
  return kExitOk;
}

void AddPlotCommand(CommandLine& command_line) {
  struct Arguments {
    PlotOptions options;
    // Kept as text because PlotOptions holds the theme as an enum; the run lambda turns it into
    // one.
    std::string theme = "dark";  // --theme dark|light
  };
  auto arguments = std::make_shared<Arguments>();
  command_line.AddCommand(
      "plot", "draw groups' activity from output/MODEL.act on one chart",
      [arguments](CLI::App& command) {
        command
            .add_option("MODEL", arguments->options.model,
                        "the model of the run, as 'zarnel list' names it (any case)")
            ->required();
        command
            .add_option("GROUP", arguments->options.groups,
                        "the groups as listed after the run, or Total (any case)")
            ->required();
        command
            .add_option("-o", arguments->options.output,
                        "the chart (.png or .svg), relative to DIR")
            ->type_name("FILE")
            ->required();
        command
            .add_option("--theme", arguments->theme,
                        "dark: white lines on black, as on the screen (the default);\n"
                        "light: dark lines on white, for print")
            ->type_name("dark|light")
            ->check(CLI::IsMember({"dark", "light"}).description(""));
        command.footer(
            "Each group's column is read back as the post-run chart reads it, and its lines\n"
            "are printed; several groups get distinct colours and a legend.");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        PlotOptions& options = arguments->options;
        // Set after parsing and before PlotCommand, which resolves every path against it.
        options.directory = common.directory;
        options.theme = arguments->theme == "light" ? ChartTheme::Light : ChartTheme::Dark;
        return PlotCommand(options, out, err);
      });
}

}  // namespace zarnel
