// The interactive program's main sequence, from console set-up to exit, run
// against whatever kits, screen, files and clock the session brings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_selection.h"
#include "driver/kits.h"
#include "driver/run_model.h"
#include "driver/run_timer.h"
#include "model/model.h"
#include "plot/chart_device.h"
#include "plot/chart_figure.h"
#include "solver/report.h"
#include "text/file_system.h"
#include "text/result.h"
#include "text/screen.h"

namespace zarnel {

// Told when a chart is complete on the graphics area (`zarnel run` saves it
// as an image).
class ChartSink {
 public:
  virtual ~ChartSink() = default;
  // `model`: ModelName without trailing blanks; `chart`: "retention" for the
  // live chart, else the group as listed after the run; `figure`: the chart
  // with its title and axis titles.
  virtual void ChartComplete(std::string_view model, std::string_view chart,
                             const ChartFigure& figure) = 0;
};

// Everything one run works with. The kits, the screen, the files and the
// clock are the session's; nothing of a run is global.
struct Session {
  Session(ConsoleKit& console_kit, GraphicsKit& graphics_kit, Screen& console_screen,
          FileSystem& file_system, Clock& run_clock)
      : console(console_kit),
        graphics(graphics_kit),
        screen(console_screen),
        fs(file_system),
        clock(run_clock) {}

  ConsoleKit& console;
  GraphicsKit& graphics;
  Screen& screen;
  FileSystem& fs;
  Clock& clock;
  ChartSink* charts = nullptr;
  // Results from the exact solution instead of the step schedule.
  bool exact = false;

  // Filled in by the run.
  RunOutcome outcome = RunOutcome::Completed;
  InputFilesFound input_files;  // for InputFilesMissing
  std::optional<Error> error;   // for every outcome but the first three
  std::string model_name;       // ModelName as chosen
  RunSummary summary;           // how the solver's run ended (Completed)
};

// Draws the activity chart of the group `group` (one of ListedGroups
// (model_reading.h), whose column is `k`) as read back from output\NAME.act, with its lines from
// `start_row` of the console, and tells `charts` (when given) the chart. An activity file
// that cannot be read back (another process holds it) is an error instead of
// an empty chart.
Status PlotGroup(FileSystem& fs, ChartSink* charts, ChartDevice& device, const Model& model,
                 std::string_view model_name, const std::string& group, int k, int start_row);

// The main sequence, from the console set-up to the end of the plots: the
// input files checked, the model chosen and run (RunModel), the groups
// plotted. Returns how it ended (also when a problem ended it early;
// `session.error` then says what went wrong).
RunOutcome RunMainSequence(Session& session);

// The program's entry: the main sequence, whose outcome it keeps in
// `session.outcome`, and 0, the program's exit code, on every path.
int WINMAIN(Session& session);

// The exported function of the program; it returns 0.
extern "C" int Gfx_OleStringParams();

}  // namespace zarnel
