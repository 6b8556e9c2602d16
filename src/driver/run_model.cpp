#include "driver/run_model.h"

#include <filesystem>
#include <system_error>
#include <variant>
#include <vector>

#include "driver/input_selection.h"
#include "driver/model_reading.h"
#include "driver/run_listeners.h"
#include "model/model_input.h"
#include "solver/csv_report.h"
#include "solver/exact_kinetics.h"
#include "solver/result_files.h"
#include "solver/solver.h"
#include "text/file_channel.h"
#include "text/file_identity.h"
#include "text/line_sink.h"
#include "text/number_text.h"
#include "text/result_path.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// One run's working state: the options, the files and what it has read.
class ModelRun {
 public:
  ModelRun(FileSystem& fs, std::string_view model, const RunOptions& options)
      : fs_(fs), name_(model), options_(options), files_(fs) {}

  RunResult Run();

 private:
  // The log output\NAME.log, in the directory `output` (made when it is
  // missing), with its first line.
  Status OpenRunLog();
  // The time files, the model file with its echo, the transfer lists, the
  // source groups and the listing.
  Status ReadInput();
  // The .act, .u50 and .ext files with their title lines, the CSV file, and
  // their names on the console.
  Status OpenResultFiles();
  // The solver with its listeners; a refusal of the exact solution names
  // the model file.
  Status Solve();
  // Refuses result files that are the time files or the model file under
  // another name (a link): they would be cut short before being read.
  Status CheckOutputsAreNotInputs() const;
  // The first write that failed on the log or a result file.
  Status WriteStatus() const;
  // Lines on the screen and in the run log.
  void Show(const ListingLines& lines);
  // Ends the run with `error`: into the log when it is open, onto the
  // console when the display shows errors; every file closed.
  RunResult& Fail(RunOutcome outcome, Error error);

  FileSystem& fs_;
  std::string name_;
  const RunOptions& options_;
  FileChannels files_;
  RunResult result_;
};

Status ModelRun::OpenRunLog() {
  std::error_code ec;
  std::filesystem::create_directory(fs_.HostPath(kOutputDirectory), ec);
  if (Status opened = files_.OpenForWriting(kLogChannel, ResultPath(name_, ".log")); !opened) {
    return opened;
  }
  files_.WriteLine(kLogChannel, LogFirstLine(name_));
  return {};
}

void ModelRun::Show(const ListingLines& lines) {
  if (options_.display != nullptr) {
    for (const std::string& line : lines.screen) options_.display->console.screen.PrintLine(line);
  }
  for (const std::string& line : lines.log) files_.WriteLine(kLogChannel, line);
}

Status ModelRun::ReadInput() {
  Result<ReportTimes> times = ReadInputFile(fs_, kTimeGridFile, ReadTimeGrid);
  if (!times) return times.error();
  if (times->cut) Show({TimeGridOverflowLines(), TimeGridOverflowLines()});
  // The step schedule only for a run that solves.
  Result<StepSchedule> schedule = StepSchedule{};
  if (options_.solve) schedule = ReadInputFile(fs_, kStepScheduleFile, ReadStepSchedule);
  if (!schedule) return schedule.error();
  const std::string& file = result_.model_file;
  Result<Model> read =
      ReadInputFile(fs_, file, [&](std::string_view text) { return ReadModelFile(text, file); });
  if (!read) return read.error();
  result_.model = std::make_unique<Model>(std::move(*read));
  Model& model = *result_.model;
  SetReportTimes(model, *times);
  SetStepSchedule(model, *schedule);
  Show(ModelEcho(model));
  BuildTransferLists(model);
  BuildSourceGroups(model);
  Show({{}, SourceTable(model)});
  files_.WriteLine(kLogChannel, "Number of compartment =" + NumberText(model.Ncomp) + " ");
  Show(TransferListing(model));
  if (options_.display != nullptr) options_.display->console.AskForKey(kContinueRequest);
  return {};
}

Status ModelRun::OpenResultFiles() {
  if (options_.display != nullptr) {
    Screen& screen = options_.display->console.screen;
    screen.ClearScreen();
    ShowBanner(screen);
  }
  for (const ResultFile& file : kResultFiles) {
    const std::string path = ResultPath(name_, file.extension);
    if (Status opened = files_.OpenForWriting(file.channel, path); !opened) return opened;
    files_.WriteLine(file.channel, file.title);
  }
  // The same numbers at full precision, for spreadsheets and scripts.
  if (Status opened = files_.OpenForWriting(kCsvChannel, ResultPath(name_, ".csv")); !opened) {
    return opened;
  }
  if (options_.display != nullptr) {
    Screen& screen = options_.display->console.screen;
    screen.PrintLine("Output files:");
    screen.PrintLine(" A(t) : " + UpperCase(ResultPath(name_, ".act")));
    screen.PrintLine(" U(nt): " + UpperCase(ResultPath(name_, ".u50")));
    screen.PrintLine(" Eu/Ef: " + UpperCase(ResultPath(name_, ".ext")));
  }
  return {};
}

Status ModelRun::CheckOutputsAreNotInputs() const {
  std::vector<std::string> outputs;
  for (std::string_view extension : {".log", ".act", ".u50", ".ext", ".csv"}) {
    outputs.push_back(fs_.HostPath(ResultPath(name_, extension)));
  }
  return CheckNoneIsAnInput(outputs,
                            {fs_.HostPath(kTimeGridFile), fs_.HostPath(kStepScheduleFile),
                             fs_.HostPath(result_.model_file)},
                            fs_.Calls());
}

Status ModelRun::WriteStatus() const {
  for (int channel : {kLogChannel, kActChannel, kU50Channel, kExtChannel, kCsvChannel}) {
    if (Status written = files_.WriteStatus(channel); !written) return written;
  }
  return {};
}

Status ModelRun::Solve() {
  ChannelLines log(files_, kLogChannel);
  ChannelLines act(files_, kActChannel);
  ChannelLines u50(files_, kU50Channel);
  ChannelLines ext(files_, kExtChannel);
  ChannelLines csv_lines(files_, kCsvChannel, ChannelLines::Ending::Lf);
  ResultFilesWriter result_files({log, act, u50, ext});
  CsvReport csv(csv_lines);
  RowCollector rows;
  ReportListeners listeners;
  std::optional<RunClock> timer;
  std::optional<ConsoleProgress> progress;
  std::optional<LiveChart> chart;
  if (options_.display != nullptr) {
    // The timer first: it puts the time the run took into the run's end.
    timer.emplace(options_.display->clock);
    chart.emplace(options_.display->chart);
    progress.emplace(options_.display->console.screen, &*chart);
    listeners.Add(&*timer);
    listeners.Add(&*progress);
  }
  if (options_.result_files) {
    listeners.Add(&result_files);
    listeners.Add(&csv);
  }
  if (options_.display != nullptr) listeners.Add(&*chart);
  listeners.Add(&rows);
  if (options_.listener != nullptr) listeners.Add(options_.listener);

  Model& model = *result_.model;
  // The solver changes the model's activities: the self-check solves the
  // model as it was read.
  std::unique_ptr<Model> read;
  if (options_.self_check && !options_.exact) read = std::make_unique<Model>(model);
  if (options_.exact) {
    Result<RunSummary> exact = SolveKineticsExact(model, listeners);
    if (!exact) {
      Error error = exact.error();
      if (error.file.empty()) error.file = result_.model_file;
      return error;
    }
    result_.summary = *exact;
  } else {
    result_.summary = SolveKinetics(model, listeners);
  }
  rows.run.summary = result_.summary;
  result_.rows = std::move(rows.run);
  if (read) {
    Result<CollectedRun> exact = CollectRows(*read, /*exact=*/true);
    if (exact) {
      result_.exact_rows = std::move(*exact);
    } else {
      result_.exact_error = exact.error();
    }
  }
  return {};
}

RunResult& ModelRun::Fail(RunOutcome outcome, Error error) {
  if (files_.IsOpen(kLogChannel)) files_.WriteLine(kLogChannel, error.Text());
  if (options_.display != nullptr && options_.display->show_errors) {
    options_.display->console.screen.PrintLine(error.Text());
    options_.display->console.WaitKey();
  }
  result_.outcome = outcome;
  result_.error = std::move(error);
  // The run has failed already: a close that fails too adds nothing.
  static_cast<void>(files_.CloseAllFiles());
  return result_;
}

RunResult ModelRun::Run() {
  // The file that was listed, before anything is written: two files listed
  // alike would write the same result files.
  result_.model_file = options_.model_file;
  if (result_.model_file.empty()) {
    Result<std::string> listed = ListedModelFile(fs_, name_);
    if (!listed) return std::move(Fail(RunOutcome::InputRejected, listed.error()));
    result_.model_file = *listed;
  }
  if (options_.display != nullptr) ShowBanner(options_.display->console.screen);
  if (options_.result_files) {
    if (Status apart = CheckOutputsAreNotInputs(); !apart) {
      return std::move(Fail(RunOutcome::ResultFileFailed, apart.error()));
    }
    if (Status log = OpenRunLog(); !log) {
      return std::move(Fail(RunOutcome::ResultFileFailed, log.error()));
    }
  }
  if (Status read = ReadInput(); !read) {
    return std::move(Fail(RunOutcome::InputRejected, read.error()));
  }
  if (Status written = WriteStatus(); !written) {
    return std::move(Fail(RunOutcome::WriteFailed, written.error()));
  }
  if (!options_.solve) return std::move(result_);
  if (options_.result_files) {
    if (Status opened = OpenResultFiles(); !opened) {
      return std::move(Fail(RunOutcome::ResultFileFailed, opened.error()));
    }
    if (Status written = WriteStatus(); !written) {
      return std::move(Fail(RunOutcome::WriteFailed, written.error()));
    }
  }
  if (Status solved = Solve(); !solved) {
    return std::move(Fail(RunOutcome::InputRejected, solved.error()));
  }
  if (Status written = WriteStatus(); !written) {
    return std::move(Fail(RunOutcome::WriteFailed, written.error()));
  }
  if (Status closed = files_.CloseAllFiles(); !closed) {
    return std::move(Fail(RunOutcome::WriteFailed, closed.error()));
  }
  return std::move(result_);
}

}  // namespace

RunResult RunModel(FileSystem& fs, std::string_view model, const RunOptions& options) {
  ModelRun run(fs, model, options);
  return run.Run();
}

Result<CollectedRun> CollectRows(const Model& model, bool exact) {
  auto copy = std::make_unique<Model>(model);
  RowCollector collector;
  RunSummary summary;
  if (exact) {
    Result<RunSummary> result = SolveKineticsExact(*copy, collector);
    if (!result) return result.error();
    summary = *result;
  } else {
    summary = SolveKinetics(*copy, collector);
  }
  collector.run.summary = summary;
  return std::move(collector.run);
}

}  // namespace zarnel
