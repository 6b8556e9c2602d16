/*
 * Runs the interactive program once, in a fixed order: the console window is set up, the banner
 * shown, the input files checked, a model chosen from the model list box and run through RunModel
 * with a live display, and the retention chart handed to the session's ChartSink. The compartment
 * list box then repeats, each chosen group plotted from the run's activity file, until an empty
 * choice. Every kit, the screen, the files and the clock come from the Session, and the outcome,
 * error, model name and summary are written back into it. The one ChartFigure in RunMainSequence
 * is reached through the ChartDevice by both the run's chart and every later group plot.
 */
#include "driver/main_sequence.h"

#include <span>

#include "driver/console.h"
#include "driver/model_reading.h"
#include "driver/run_listeners.h"
#include "model/name_list.h"
#include "plot/activity_chart.h"
#include "plot/retention_chart.h"
#include "text/file_channel.h"
#include "text/result_path.h"
#include "text/text_ops.h"

namespace zarnel {

extern "C" int Gfx_OleStringParams() { return 0; }

namespace {

// The console kit's set-up values that only the kit would read (the kits
// here read none of them), passed as the program has always passed them.
constexpr int kToolsOptions[] = {64, 0, 2, 0};
constexpr int kWindowMode = 3;
constexpr int kToolBarOptions[] = {0, 99};

// Most kit results are ignored; only a failed ConsoleMove or Console80x prints a line, and only
// the Console80x failure also waits for a key before going on.
void SetUpConsole(Session& s) {
  ConsoleKit& kit = s.console;
  std::int32_t zero = 0;
  kit.InitConsoleTools(0, kToolsOptions[0], kToolsOptions[1], kToolsOptions[2], zero,
                       kToolsOptions[3]);
  kit.ConsoleWindow(kWindowMode);
  if (kit.ConsoleMove(kConsoleCentred, kConsoleCentred) != 0) {
    s.screen.PrintLine("Console not centered on desktop.");
  }
  if (kit.Console80x(kConsoleRows) != 0) {
    s.screen.PrintLine("Error in setting number of console rolls");
    s.screen.WaitKey();
  }
  kit.ConsoleToolBar(kToolBarOptions[0], kToolBarOptions[1]);
  kit.ConsoleTitle(" ZARNEL Code ");
  kit.ConsoleIcon(kApplicationIcon);
  for (int item : {kWindowMenuSize, kWindowMenuClose, -2, -1}) kit.DeleteWindowMenuItem(item);
}

// The end of a run without a model.
void NoModelChosen(const Console& console) {
  console.screen.PrintLine("No file selected; ZARNEL aborts");
  console.AskForKey(kContinueRequest);
}

// The compartment list box again and again, each choice plotted, until the
// choice is empty; then the last message and key wait.
Status PlotChosenGroups(Session& s, ChartDevice& device, const Model& model,
                        const std::string& model_name) {
  Screen& screen = s.screen;
  const std::vector<std::string> groups = ListedGroups(model);
  const int count = static_cast<int>(groups.size());
  // Entry 0 of a name list is unused.
  std::vector<std::string> list = {""};
  list.insert(list.end(), groups.begin(), groups.end());

  // Taken once, so every group plot starts its lines from the same console row and the closing key
  // request lands four rows below it.
  const int start_row = screen.CursorRow();
  int preselected = 1;
  std::string choice;
  do {
    // The list box is given `list` without the unused entry 0, so its entries[0] is the first
    // group.
    choice = s.console.ConsoleListBox(kCompartmentListBox, 0, kListBoxCentred, "Select Compartment",
                                      "Plot Activity Data", std::span(list).subspan(1), preselected,
                                      kListBoxOption, kListBoxOption);
    // A choice of only blanks counts as cancelled and is not plotted; the loop condition below
    // ends on the same test.
    if (!TrimRight(TrimLeft(choice)).empty()) {
      const int k = invect(list, choice, count);
      // The list index k is used both as the activity-file column for PlotGroup and as the next
      // preselection.
      preselected = k;
      if (Status plotted =
              PlotGroup(s.fs, s.charts, device, model, model_name, choice, k, start_row);
          !plotted) {
        // A failed read-back ends the loop at once; RunMainSequence prints the error and waits for
        // a key.
        return plotted;
      }
    }
    // The next preselection is the entry after the last choice, wrapping to 1: with count 3,
    // choosing entry 3 gives 4, which wraps to 1.
    preselected += 1;
    if (preselected > count) preselected = 1;
  } while (!TrimRight(TrimLeft(choice)).empty());

  screen.MoveCursor(start_row + 4, 0);
  Console{screen}.AskForKey(kExitRequest);
  return {};
}

}  // namespace

// The activity file is opened on the log channel only to find whether it can be read, then closed
// again (the close status is discarded); PlotCompartment does its own reading through `files`. The
// y-axis title is set after PlotCompartment, overwriting whatever it left, and `device.figure`
// must point at a figure.
Status PlotGroup(FileSystem& fs, ChartSink* charts, ChartDevice& device, const Model& model,
                 std::string_view model_name, const std::string& group, int k, int start_row) {
  FileChannels files(fs);
  if (Status opened = files.OpenForReading(kLogChannel, ResultPath(model_name, ".act")); !opened) {
    return opened;
  }
  static_cast<void>(files.CloseChannel(kLogChannel));
  ReadBackList times{};
  ReadBackList values{};
  PlotCompartment(device, files, model_name, group, k, start_row, times, values);
  device.figure->y.title = ActivityAxisTitle(IsChronicIntake(model));
  if (charts != nullptr) charts->ChartComplete(TrimRight(model_name), group, *device.figure);
  return {};
}

RunOutcome RunMainSequence(Session& s) {
  SetUpConsole(s);
  const Console console{s.screen};
  // Set before the banner so the banner and the later messages use these colours.
  s.screen.SetColours(15, 1);
  ShowBanner(s.screen);

  s.input_files = CheckInputFiles(s.fs, console);
  if (!s.input_files.All()) {
    // The missing-file messages stay on screen until a key is pressed.
    s.screen.WaitKey();
    return RunOutcome::InputFilesMissing;
  }
  // Filled by ChooseModel; it lives here for the rest of the sequence.
  std::vector<std::string> ModelFileList;
  std::optional<std::string> chosen =
      ChooseModel(s.fs, s.screen, s.console, s.clock, ModelFileList);
  if (!chosen) {
    NoModelChosen(console);
    return RunOutcome::NoModelChosen;
  }
  s.model_name = *chosen;

  ChartFigure figure;
  ChartDevice device{s.console, s.graphics, s.screen, &figure};
  RunDisplay display{console, device, s.clock};
  RunOptions options;
  options.exact = s.exact;
  options.display = &display;
  RunResult run = RunModel(s.fs, s.model_name, options);
  // Copied before the outcome test, so the summary is kept even when the run fails.
  s.summary = run.summary;
  if (run.outcome != RunOutcome::Completed) {
    s.error = run.error;
    return run.outcome;
  }
  // Set only after RunModel because IsChronicIntake needs the model the run read.
  figure.y.title = RetentionAxisTitle(IsChronicIntake(*run.model));
  if (s.charts) {
    s.charts->ChartComplete(TrimRight(s.model_name), "retention",
                            SavedRetentionFigure(figure, run.rows));
  }

  if (Status plotted = PlotChosenGroups(s, device, *run.model, s.model_name); !plotted) {
    s.error = plotted.error();
    s.screen.PrintLine(s.error->Text());
    s.screen.WaitKey();
    return RunOutcome::ReadBackFailed;
  }
  return RunOutcome::Completed;
}

int WINMAIN(Session& session) {
  session.outcome = RunMainSequence(session);
  return 0;
}

}  // namespace zarnel
