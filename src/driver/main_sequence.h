// The program's main sequence, from console set-up to exit, run against
// whatever kits, screen, files and clock the session brings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/input_selection.h"
#include "driver/kits.h"
#include "driver/run_timer.h"
#include "plot/chart_device.h"
#include "plot/chart_figure.h"
#include "solver/report.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/input_error.h"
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

// How the main sequence ended.
enum class RunOutcome {
  Completed,          // result files written, selection loop left
  InputFilesMissing,  // a time file or every model file missing
  NoModelChosen,      // the model list box was cancelled
  InputRejected,      // a model or time file was rejected, or the model file is ambiguous
  ResultFileFailed,   // a result file could not be created or locked
  WriteFailed,        // a result file or the log lost a line (a full disk, an I/O error)
  ReadBackFailed,     // the activity file could not be read back for a plot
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
  // When false, a rejected input is not shown on the console (a headless run
  // reports it on stderr instead); it still goes to the log.
  bool show_errors_on_console = true;
  // Results from the exact solution instead of the step schedule.
  bool exact = false;
  // Told about every report row besides the result files (the accuracy
  // check).
  ReportListener* report_listener = nullptr;

  // Filled in by the run.
  RunOutcome outcome = RunOutcome::Completed;
  InputFilesFound input_files;      // for InputFilesMissing
  std::optional<InputError> error;  // for every outcome but the first three
  std::string model_name;           // ModelName as chosen
  RunSummary summary;               // how the solver's run ended (Completed)
};

// The main sequence, from the console set-up to the end of the plots: the
// input files checked, the model chosen and read, the run with its result
// files, the groups plotted. Returns how it ended (also when a problem ended
// it early; `session.error` then says what went wrong).
RunOutcome RunMainSequence(Session& session);

// The program's entry: the main sequence, whose outcome it keeps in
// `session.outcome`, and 0, the program's exit code, on every path.
int WINMAIN(Session& session);

// The exported function of the program; it returns 0.
extern "C" int Gfx_OleStringParams();

}  // namespace zarnel
