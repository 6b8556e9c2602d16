#include "driver/main_sequence.h"

#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <variant>
#include <vector>

#include "driver/input_selection.h"
#include "driver/model_reading.h"
#include "driver/run_listeners.h"
#include "model/model.h"
#include "model/model_input.h"
#include "plot/activity_chart.h"
#include "plot/retention_chart.h"
#include "solver/csv_report.h"
#include "solver/exact_kinetics.h"
#include "solver/result_files.h"
#include "solver/solver.h"
#include "text/line_sink.h"
#include "text/number_text.h"
#include "text/result_path.h"
#include "text/text_ops.h"

namespace zarnel {

extern "C" int Gfx_OleStringParams() { return 0; }

namespace {

void ShowBanner(Screen& screen) {
  screen.ClearScreen();
  screen.PrintLine("ZARNEL : Activity calculations");
  screen.PrintLine("Written by the ZARNEL development team");
  screen.PrintLine("Internal Dosimetry Section, Radiation Protection Institute");
  screen.PrintLine("1 Dosimetry Road, 0000 Anytown");
  screen.PrintLine("");
}

void SetUpConsole(Session& s) {
  ConsoleKit& kit = s.console;
  std::int32_t zero = 0;
  kit.InitConsoleTools(0, 64, 0, 2, zero, 0);
  kit.ConsoleWindow(3);
  if (kit.ConsoleMove(32767, 32767) != 0) s.screen.PrintLine("Console not centered on desktop.");
  if (kit.Console80x(26) != 0) {
    s.screen.PrintLine("Error in setting number of console rolls");
    s.screen.WaitKey();
  }
  kit.ConsoleToolBar(0, 99);
  kit.ConsoleTitle(" ZARNEL Code ");
  kit.ConsoleIcon(32520);
  for (int item : {61440, 61536, -2, -1}) kit.DeleteWindowMenuItem(item);
}

// What one run keeps from its start to its end: the model store, the
// driver's own lists and the file channels, created once.
struct Run {
  explicit Run(const FileSystem& fs) : files(fs) { ReadBackValues->fill(0); }

  std::unique_ptr<Model> model = std::make_unique<Model>();
  std::vector<std::string> ModelFileList;
  std::unique_ptr<ReadBackList> ReadBackValues = std::make_unique<ReadBackList>();
  FileChannels files;
  std::string ModelName;   // as chosen in the model list box
  std::string model_file;  // the file listed as ModelName ("input\model1.inp")
};

// Ends the run on a rejected input: the message goes to the log when it is
// open and to the console, and the program waits for a key.
RunOutcome Reject(Session& s, Run& run, RunOutcome outcome, InputError error) {
  if (run.files.IsOpen(kLogChannel)) run.files.WriteLine(kLogChannel, error.Text());
  if (s.show_errors_on_console) {
    s.screen.PrintLine(error.Text());
    s.screen.WaitKey();
  }
  s.error = std::move(error);
  run.files.CloseAllFiles();
  return outcome;
}

// The end of a run without a model.
void NoModelChosen(Screen& screen) {
  screen.PrintLine("No file selected; ZARNEL aborts");
  screen.PrintLine("Press any key to continue.");
  screen.WaitKey();
}

// The run log output\NAME.log, in the directory `output` (made when it is
// missing), with its first line.
std::optional<InputError> OpenRunLog(Session& s, Run& run) {
  std::error_code ec;
  std::filesystem::create_directory(s.fs.HostPath(kOutputDirectory), ec);
  if (auto error = run.files.OpenForWriting(kLogChannel, ResultPath(run.ModelName, ".log"))) {
    return error;
  }
  WriteLogFirstLine(run.files, run.ModelName);
  return std::nullopt;
}

// Lines on the screen and in the run log.
void Show(Session& s, Run& run, const ListingLines& lines) {
  for (const std::string& line : lines.screen) s.screen.PrintLine(line);
  for (const std::string& line : lines.log) run.files.WriteLine(kLogChannel, line);
}

// The time files, the model file with its echo, the transfer lists, the
// source groups and the listing.
std::optional<InputError> ReadInput(Session& s, Run& run) {
  Result<ReportTimes> times = ReadInputFile(s.fs, kTimeGridFile, ReadTimeGrid);
  if (!times) return times.error();
  if (times->cut) Show(s, run, {TimeGridOverflowLines(), TimeGridOverflowLines()});
  Result<StepSchedule> schedule = ReadInputFile(s.fs, kStepScheduleFile, ReadStepSchedule);
  if (!schedule) return schedule.error();
  Result<Model> read = ReadInputFile(s.fs, run.model_file, [&](std::string_view text) {
    return ReadModelFile(text, run.model_file);
  });
  if (!read) return read.error();
  Model& model = *run.model;
  model = std::move(*read);
  SetReportTimes(model, *times);
  SetStepSchedule(model, *schedule);
  Show(s, run, ModelEcho(model));
  BuildTransferLists(model);
  BuildSourceGroups(model);
  Show(s, run, {{}, SourceTable(model)});
  run.files.WriteLine(kLogChannel, "Number of compartment =" + NumberText(model.Ncomp) + " ");
  Show(s, run, TransferListing(model));
  s.screen.PrintLine("Press any key to continue.");
  s.screen.WaitKey();
  return std::nullopt;
}

// The .act, .u50 and .ext files with their title lines, and their names on
// the console.
std::optional<InputError> OpenResultFiles(Session& s, Run& run) {
  s.screen.ClearScreen();
  ShowBanner(s.screen);
  for (const ResultFile& file : kResultFiles) {
    const std::string path = ResultPath(run.ModelName, file.extension);
    if (auto error = run.files.OpenForWriting(file.channel, path)) return error;
    WriteResultTitle(run.files, file.channel);
  }
  // The same numbers at full precision, for spreadsheets and scripts.
  if (auto error = run.files.OpenForWriting(kCsvChannel, ResultPath(run.ModelName, ".csv"))) {
    return error;
  }
  s.screen.PrintLine("Output files:");
  s.screen.PrintLine(" A(t) : " + UpperCase(ResultPath(run.ModelName, ".act")));
  s.screen.PrintLine(" U(nt): " + UpperCase(ResultPath(run.ModelName, ".u50")));
  s.screen.PrintLine(" Eu/Ef: " + UpperCase(ResultPath(run.ModelName, ".ext")));
  return std::nullopt;
}

// The first write that failed on the log or a result file.
std::optional<InputError> FirstWriteError(const FileChannels& files) {
  for (int channel : {kLogChannel, kActChannel, kU50Channel, kExtChannel, kCsvChannel}) {
    if (std::optional<InputError> error = files.WriteError(channel)) return error;
  }
  return std::nullopt;
}

// How a step of the main sequence ended the run.
struct Failure {
  RunOutcome outcome;
  InputError error;
};

// The solver (the step schedule, or the exact solution) with its live chart
// and the CSV file; then every file is closed. The exact solution refuses a
// model it cannot solve before it writes anything; a result file or the log
// that lost a line, or whose close failed, ends the run.
std::optional<Failure> Solve(Session& s, Run& run, ChartDevice& device) {
  ChannelLines log(run.files, kLogChannel);
  ChannelLines act(run.files, kActChannel);
  ChannelLines u50(run.files, kU50Channel);
  ChannelLines ext(run.files, kExtChannel);
  ChannelLines csv_lines(run.files, kCsvChannel, ChannelLines::Ending::Lf);
  RunClock timer(s.clock);
  ConsoleProgress progress(s.screen);
  ResultFilesWriter result_files({log, act, u50, ext});
  CsvReport csv(csv_lines);
  LiveChart chart(device);
  ReportListeners listeners{&timer, &progress, &result_files, &csv, &chart};
  if (s.report_listener != nullptr) listeners.Add(s.report_listener);
  Model& model = *run.model;
  if (s.exact) {
    Result<RunSummary> exact = SolveKineticsExact(model, model.Ntimes, listeners);
    if (!exact) {
      Error error = exact.error();
      if (error.file.empty()) error.file = run.model_file;
      return Failure{RunOutcome::InputRejected, error};
    }
    s.summary = *exact;
  } else {
    s.summary = SolveKinetics(model, model.Ntimes, listeners);
  }
  if (auto error = FirstWriteError(run.files)) return Failure{RunOutcome::WriteFailed, *error};
  if (auto error = run.files.CloseAllFiles()) return Failure{RunOutcome::WriteFailed, *error};
  device.figure->y.title = RetentionAxisTitle(IsChronicIntake(*run.model));
  if (s.charts) s.charts->ChartComplete(TrimRight(run.ModelName), "retention", *device.figure);
  return std::nullopt;
}

// The source groups in word case and "Total" after them; then the
// compartment list box again and again, each choice plotted, until the
// choice is empty; then the last message and key wait. An activity file
// that cannot be read back (another process holds it) ends the loop with
// its error instead of an empty chart.
std::optional<InputError> PlotGroups(Session& s, Run& run, ChartDevice& device) {
  Model& model = *run.model;
  Screen& screen = s.screen;
  for (int i = 1; i <= model.Nsource; ++i) model.SourceList[i] = WordCase(model.SourceList[i]);
  model.Nsource += 1;
  model.SourceList[model.Nsource] = "Total";

  const int start_row = screen.CursorRow();
  int preselected = 1;
  std::string choice;
  do {
    std::span<const std::string> entries(model.SourceList.data() + 1, model.Nsource);
    choice = s.console.ConsoleListBox(kCompartmentListBox, 0, 32766, "Select Compartment",
                                      "Plot Activity Data", entries, preselected, 0, 0);
    if (!TrimRight(TrimLeft(choice)).empty()) {
      if (auto error = run.files.OpenForReading(kLogChannel, ResultPath(run.ModelName, ".act"))) {
        return error;
      }
      run.files.CloseChannel(kLogChannel);
      const int k = invect(model.SourceList, choice, model.Nsource);
      preselected = k;
      PlotCompartment(device, run.files, run.ModelName, choice, k, start_row, model.TimeGrid,
                      *run.ReadBackValues);
      device.figure->y.title = ActivityAxisTitle(IsChronicIntake(model));
      if (s.charts) s.charts->ChartComplete(TrimRight(run.ModelName), choice, *device.figure);
    }
    preselected += 1;
    if (preselected > model.Nsource) preselected = 1;
  } while (!TrimRight(TrimLeft(choice)).empty());

  screen.MoveCursor(start_row + 4, 0);
  screen.PrintLine("Press any key to exit.");
  screen.WaitKey();
  return std::nullopt;
}

}  // namespace

RunOutcome RunMainSequence(Session& s) {
  SetUpConsole(s);
  Run run(s.fs);
  s.screen.SetColours(15, 1);
  ShowBanner(s.screen);

  s.input_files = CheckInputFiles(s.fs, s.screen);
  if (!s.input_files.All()) {
    s.screen.WaitKey();
    return RunOutcome::InputFilesMissing;
  }
  std::optional<std::string> chosen =
      ChooseModel(s.fs, s.screen, s.console, s.clock, run.ModelFileList);
  if (!chosen) {
    NoModelChosen(s.screen);
    return RunOutcome::NoModelChosen;
  }
  run.ModelName = *chosen;
  s.model_name = run.ModelName;
  // The file that was listed, before anything is written: two files listed
  // alike would write the same result files.
  auto model_file = ListedModelFile(s.fs, run.ModelName);
  if (auto* error = std::get_if<InputError>(&model_file)) {
    return Reject(s, run, RunOutcome::InputRejected, *error);
  }
  run.model_file = std::get<std::string>(model_file);

  ShowBanner(s.screen);
  if (auto error = OpenRunLog(s, run)) {
    return Reject(s, run, RunOutcome::ResultFileFailed, *error);
  }
  if (auto error = ReadInput(s, run)) return Reject(s, run, RunOutcome::InputRejected, *error);
  if (auto error = FirstWriteError(run.files)) {
    return Reject(s, run, RunOutcome::WriteFailed, *error);
  }
  if (auto error = OpenResultFiles(s, run)) {
    return Reject(s, run, RunOutcome::ResultFileFailed, *error);
  }
  if (auto error = FirstWriteError(run.files)) {
    return Reject(s, run, RunOutcome::WriteFailed, *error);
  }
  ChartFigure figure;
  ChartDevice device{s.console, s.graphics, s.screen, &figure};
  if (auto failure = Solve(s, run, device)) {
    return Reject(s, run, failure->outcome, failure->error);
  }
  if (auto error = PlotGroups(s, run, device)) {
    return Reject(s, run, RunOutcome::ReadBackFailed, *error);
  }
  return RunOutcome::Completed;
}

int WINMAIN(Session& session) {
  session.outcome = RunMainSequence(session);
  return 0;
}

}  // namespace zarnel
