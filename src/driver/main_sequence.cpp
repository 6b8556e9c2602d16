#include "driver/main_sequence.h"

#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "driver/input_selection.h"
#include "driver/model_reading.h"
#include "model/model.h"
#include "model/model_input.h"
#include "plot/activity_chart.h"
#include "plot/retention_chart.h"
#include "solver/result_files.h"
#include "solver/solver.h"
#include "text/number_text.h"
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

// Ends the run on a rejected input: the message goes to the log when it is
// open and to the console, and the program waits for a key.
int Reject(Session& s, FileChannels& files, RunOutcome outcome, InputError error) {
  if (files.IsOpen(kLogChannel)) {
    files.WriteLine(kLogChannel, error.Text());
  }
  if (s.show_errors_on_console) {
    s.screen.PrintLine(error.Text());
    s.screen.WaitKey();
  }
  s.outcome = outcome;
  s.error = std::move(error);
  files.CloseAllFiles();
  return 0;
}

// The directory `output` is made when it is missing.
void MakeOutputDirectory(FileSystem& fs) {
  std::error_code ec;
  std::filesystem::create_directory(fs.HostPath("output"), ec);
}

}  // namespace

int WINMAIN(Session& s) {
  Screen& screen = s.screen;

  // 1. The console.
  SetUpConsole(s);

  // 2. The store and the driver's own lists, created once for the run.
  auto model = std::make_unique<Model>();
  std::vector<std::string> ModelFileList;
  auto ReadBackValues = std::make_unique<ReadBackList>();
  ReadBackValues->fill(0);
  FileChannels files(s.fs);

  // 3.-4. Colours and banner.
  screen.SetColours(15, 1);
  ShowBanner(screen);

  // 5. The input files.
  s.input_files = CheckInputFiles(s.fs, screen);
  if (!s.input_files.All()) {
    screen.WaitKey();
    s.outcome = RunOutcome::InputFilesMissing;
    return 0;
  }

  // 6. The model.
  std::optional<std::string> chosen = ChooseModel(s.fs, screen, s.console, s.clock, ModelFileList);
  if (!chosen) {
    screen.PrintLine("No file selected; ZARNEL aborts");
    screen.PrintLine("Press any key to continue.");
    screen.WaitKey();
    s.outcome = RunOutcome::NoModelChosen;
    return 0;
  }
  const std::string ModelName = *chosen;
  s.model_name = ModelName;

  // 7.-8. Banner, run log.
  ShowBanner(screen);
  MakeOutputDirectory(s.fs);
  const std::string logPath = ResultPath(ModelName, ".log");
  if (auto error = files.OpenForWriting(kLogChannel, logPath)) {
    return Reject(s, files, RunOutcome::ResultFileFailed, *error);
  }
  WriteLogFirstLine(files, ModelName);

  // 9.-15. The input: time files, model file, lists, groups, listing.
  InputIo io{screen, files};
  int Ntimes = kMaxTimes;
  if (auto error = ReadTimeGrid(*model, io, Ntimes)) {
    return Reject(s, files, RunOutcome::InputRejected, *error);
  }
  model->Ntimes = Ntimes;
  if (auto error = ReadStepSchedule(*model, io)) {
    return Reject(s, files, RunOutcome::InputRejected, *error);
  }
  ResetModel(*model);
  if (auto error = ReadModelFile(*model, io, TrimRight(ModelName))) {
    return Reject(s, files, RunOutcome::InputRejected, *error);
  }
  BuildTransferLists(*model, io);
  BuildSourceGroups(*model, io);
  files.WriteLine(kLogChannel, "Number of compartment =" + NumberText(model->Ncomp) + " ");
  ListTransfers(*model, io);

  // 16.-18. The result files.
  screen.ClearScreen();
  ShowBanner(screen);
  const int resultChannels[] = {kActChannel, kU50Channel, kExtChannel};
  const char* const extensions[] = {".act", ".u50", ".ext"};
  for (int i = 0; i < 3; ++i) {
    const std::string path = ResultPath(ModelName, extensions[i]);
    if (auto error = files.OpenForWriting(resultChannels[i], path)) {
      return Reject(s, files, RunOutcome::ResultFileFailed, *error);
    }
    WriteResultTitle(files, resultChannels[i]);
  }
  screen.PrintLine("Output files:");
  screen.PrintLine(" A(t) : " + UpperCase(ResultPath(ModelName, ".act")));
  screen.PrintLine(" U(nt): " + UpperCase(ResultPath(ModelName, ".u50")));
  screen.PrintLine(" Eu/Ef: " + UpperCase(ResultPath(ModelName, ".ext")));

  // 19.-20. The run.
  ChartFigure figure;
  ChartDevice device{s.console, s.graphics, screen, &figure};
  SolverIo solver_io{screen, files, device, s.clock};
  SolveKinetics(*model, solver_io, Ntimes);
  files.CloseAllFiles();
  const std::string stem = TrimRight(ModelName);
  const bool chronic = IsChronicIntake(*model);
  figure.y.title = RetentionAxisTitle(chronic);
  if (s.charts) s.charts->ChartComplete(stem, "retention", figure);

  // 21. The plot list: word case, and "Total" as the last entry.
  for (int i = 1; i <= model->Nsource; ++i) model->SourceList[i] = WordCase(model->SourceList[i]);
  model->Nsource += 1;
  model->SourceList[model->Nsource] = "Total";

  // 22.-23. The selection loop.
  const int start_row = screen.CursorRow();
  int preselected = 1;
  std::string choice;
  do {
    std::span<const std::string> entries(model->SourceList.data() + 1, model->Nsource);
    choice = s.console.ConsoleListBox(kCompartmentListBox, 0, 32766, "Select Compartment",
                                      "Plot Activity Data", entries, preselected, 0, 0);
    if (!TrimRight(TrimLeft(choice)).empty()) {
      const int k = invect(screen, model->SourceList, choice, model->Nsource);
      preselected = k;
      PlotCompartment(device, files, ModelName, choice, k, start_row, model->TimeGrid,
                      *ReadBackValues);
      figure.y.title = ActivityAxisTitle(chronic);
      if (s.charts) s.charts->ChartComplete(stem, choice, figure);
    }
    preselected += 1;
    if (preselected > model->Nsource) preselected = 1;
  } while (!TrimRight(TrimLeft(choice)).empty());

  // 24. The end.
  screen.MoveCursor(start_row + 4, 0);
  screen.PrintLine("Press any key to exit.");
  screen.WaitKey();
  s.outcome = RunOutcome::Completed;
  return 0;
}

}  // namespace zarnel
