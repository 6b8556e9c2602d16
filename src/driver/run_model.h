// One run of a legacy model of a working directory, from the chosen model to
// its closed result files: the one entry that the interactive program,
// `zarnel run`, `zarnel check` and `zarnel convert` share.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/accuracy.h"
#include "driver/console.h"
#include "driver/run_timer.h"
#include "model/model.h"
#include "plot/chart_device.h"
#include "solver/report.h"
#include "text/file_system.h"
#include "text/result.h"

namespace zarnel {

// How a run ended.
enum class RunOutcome {
  Completed,          // result files written, selection loop left
  InputFilesMissing,  // a time file or every model file missing
  NoModelChosen,      // the model list box was cancelled
  InputRejected,      // a model or time file was rejected, or the model file is ambiguous
  ResultFileFailed,   // a result file could not be created or locked
  WriteFailed,        // a result file or the log lost a line (a full disk, an I/O error)
  ReadBackFailed,     // the activity file could not be read back for a plot
};

// Where a run shows itself: the console (the banner, the echo of the model,
// the listing with its key request, the names of the result files, the
// progress) and the live chart, timed on `clock`.
struct RunDisplay {
  Console console;
  ChartDevice& chart;
  Clock& clock;
  // A rejected input is shown on the console too, with a key wait (the
  // interactive program); `zarnel run` says it on stderr instead.
  bool show_errors = true;
};

// What a run does.
struct RunOptions {
  // The model file's program path ("input\model1.inp"); "" for the file
  // that the model list shows as the model.
  std::string model_file;
  bool solve = true;         // false: read the report times and the model (not timin.dat), and stop
  bool exact = false;        // the rows from the exact solution instead of the steps
  bool result_files = true;  // the log, .act, .u50, .ext and .csv files in output/
  // After a stepping run, the exact solution of the same model too, for the
  // accuracy check.
  bool self_check = false;
  RunDisplay* display = nullptr;       // nothing shown when null
  ReportListener* listener = nullptr;  // told the rows besides the files
};

// What a run leaves.
struct RunResult {
  RunOutcome outcome = RunOutcome::Completed;
  std::optional<Error> error;    // what ended a run that did not complete
  std::string model_file;        // the model file's program path
  std::unique_ptr<Model> model;  // as read: the report times, the steps, the groups
  RunSummary summary;            // how the solver's run ended
  CollectedRun rows;             // the report rows as numbers (time_d first)
  // The self-check: the exact rows of the same model, or why there are none.
  std::optional<CollectedRun> exact_rows;
  std::optional<Error> exact_error;
};

// Runs the model listed as `model` in the working directory of `fs`: the log
// output\NAME.log is opened (its first line written); the time files, the
// model file, the transfer lists and the source groups are read (the echo
// and the listing shown and logged); the .act, .u50, .ext and .csv files are
// opened with their title lines; the solver runs with every listener
// attached; the files are closed. A step that fails ends the run: its error
// goes to the log when that is open and to the console when the display
// shows errors; every file is closed.
RunResult RunModel(FileSystem& fs, std::string_view model, const RunOptions& options);

// The rows of a run of a copy of `model` (read and grouped by the model
// input, with its time files) without files or display: with the step
// schedule, or exactly (the error says why the model cannot be solved so).
Result<CollectedRun> CollectRows(const Model& model, bool exact);

}  // namespace zarnel
