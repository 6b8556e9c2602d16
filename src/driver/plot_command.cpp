#include "driver/plot_command.h"

#include <deque>
#include <ostream>
#include <sstream>
#include <variant>

#include "driver/commands.h"
#include "driver/headless_kits.h"
#include "driver/model_reading.h"
#include "plot/activity_chart.h"
#include "plot/drawing.h"
#include "text/cp437.h"
#include "text/file_channel.h"
#include "text/result_path.h"
#include "text/screen.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Console lines as plain UTF-8 text, one a line.
class LinesTo : public ScreenListener {
 public:
  explicit LinesTo(std::ostream& out) : out_(out) {}
  void OnLine(std::string_view line) override { out_ << Cp437ToUtf8(line) << '\n' << std::flush; }

 private:
  std::ostream& out_;
};

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + Cp437ToUtf8(name);
  return text;
}

}  // namespace

GroupColumn ColumnOfGroup(FileSystem& fs, [[maybe_unused]] const Model& model, std::string_view act,
                          std::string_view group, std::vector<std::string>& groups) {
  // The group's place among the names of the column-header line, "Total"
  // being the last.
  FileChannels files(fs);
  if (files.OpenForReading(kLogChannel, act)) return {};  // the caller has checked it opens
  files.ReadLine(kLogChannel);
  std::istringstream header(files.ReadLine(kLogChannel));
  files.CloseAllFiles();
  std::vector<std::string> names;
  for (std::string word; header >> word;) names.push_back(word);
  if (!names.empty()) names.erase(names.begin());  // "Time(d)"
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (LowerCase(names[i]) == LowerCase(group)) return {static_cast<int>(i) + 1, names[i]};
  }
  groups = names;
  return {};
}

int PlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(options.directory, err)) return kExitInput;
  if (!ChartImageFormatOf(options.output)) {
    err << "zarnel: " << options.output << ": the chart file name must end in .png or .svg\n";
    return kExitInput;
  }
  FileSystem fs(options.directory);
  auto read = ReadListedModel(fs, options.model, options.directory);
  if (auto* message = std::get_if<std::string>(&read)) {
    err << "zarnel: " << *message << '\n';
    return kExitInput;
  }
  const ListedModel& listed = std::get<ListedModel>(read);
  const std::string act = ResultPath(listed.name, ".act");
  {
    FileChannels probe(fs);
    if (auto error = probe.OpenForReading(kLogChannel, act)) {
      err << "zarnel: " << Cp437ToUtf8(error->Text()) << '\n';
      return kExitInput;
    }
  }

  std::vector<GroupColumn> columns;
  for (const std::string& group : options.groups) {
    std::vector<std::string> groups;
    GroupColumn column = ColumnOfGroup(fs, *listed.model, act, group, groups);
    if (column.k == 0) {
      err << "zarnel: no group '" << group << "' in " << act << "; the groups are "
          << JoinNames(groups) << '\n';
      return kExitInput;
    }
    columns.push_back(column);
  }

  // Each group as the post-run plot shows it (its lines on `out`), then its
  // column read once more for the chart of them all.
  Screen screen;
  LinesTo lines(out);
  screen.SetListener(&lines);
  HeadlessConsoleKit console(nullptr);
  RecordingGraphics graphics;
  ChartDevice device{console, graphics, screen};
  console.ConsoleGfx(kGraphicsArea.left, kGraphicsArea.top, kGraphicsArea.right,
                     kGraphicsArea.bottom);
  FileChannels files(fs);
  std::deque<ReadBackList> times(columns.size());
  std::deque<ReadBackList> values(columns.size());
  std::vector<ActivityCurve> curves;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string choice = WordCase(columns[i].name);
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
  if (auto error = SaveChartImage(figure, options.theme, path)) {
    err << "zarnel: " << error->Text() << '\n';
    return kExitInput;
  }
  out << "Chart written to " << path << '\n';
  return kExitOk;
}

}  // namespace zarnel
