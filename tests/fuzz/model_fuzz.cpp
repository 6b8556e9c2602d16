// A model file of any content through the whole model input and a short
// solver run: ReadModelFile, BuildTransferLists, BuildSourceGroups,
// ListTransfers and SolveKinetics over a fixed schedule of about a hundred
// steps and six report times. A rejected file must come with its file name
// and what is wrong; an accepted one must give result files made of whole
// CR LF lines whose rows hold nothing but numbers (no NaN or Inf), the same
// number of rows in each file, and that number in the log.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_workdir.h"
#include "model/model_input.h"
#include "plot/chart_device.h"
#include "plot/drawing.h"
#include "solver/result_files.h"
#include "solver/run_timer.h"
#include "solver/solver.h"
#include "support/fake_clock.h"
#include "support/fake_graphics_area.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/screen.h"

namespace {

using namespace zarnel;
using zarnel::fuzz::Fail;

// Report times (days) and step schedule of the run: 20 steps of 0.05 d, 20
// of 0.5 d, 20 of 5 d, 20 of 50 d, then 500 d; the last report time is
// reached after 98 steps.
constexpr double kTimes[] = {0.1, 1, 10, 100, 1000, 10000};
constexpr double kStepSizesUsed[kStepSizes] = {0.05, 0.5, 5, 50, 500};
constexpr int kStepBoundsUsed[kStepBounds] = {20, 40, 60, 80};

// The lines of a file, each without its CR LF; every byte of the file must
// belong to a line ended by CR LF, with no other CR or LF.
std::vector<std::string> WholeLines(const std::string& bytes, std::string_view file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) Fail("a line without CR LF in", file);
    std::string line = bytes.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos) Fail("a stray CR or LF in", file);
    lines.push_back(std::move(line));
    start = end + 2;
  }
  return lines;
}

// Rows of a result file: everything after its title and column-header line.
std::size_t CheckRows(std::string_view extension) {
  const std::string file = std::string("output/FUZZ") + std::string(extension);
  const std::vector<std::string> lines = WholeLines(zarnel::fuzz::ReadOutput(file), file);
  if (lines.size() < 3) Fail("no time-0 row in", file);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& row = lines[i];
    if (row.size() < 9 || row.find_first_not_of(" 0123456789.E+-") != std::string::npos)
      Fail("a row that is not all numbers", file + ": " + row);
  }
  return lines.size() - 2;
}

void CheckRun() {
  const std::vector<std::string> log =
      WholeLines(zarnel::fuzz::ReadOutput("output/FUZZ.log"), "output/FUZZ.log");
  const std::size_t rows = CheckRows(".act");
  if (CheckRows(".u50") != rows || CheckRows(".ext") != rows)
    Fail("the result files hold different numbers of rows");
  const std::string reported = ReportedLine(static_cast<int>(rows));
  bool found = false;
  for (const std::string& line : log) found = found || line == reported;
  if (!found) Fail("the log does not say", reported);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zarnel::fuzz::WriteInput("input/FUZZ.inp", data, size);
  std::error_code ec;
  std::filesystem::create_directories(zarnel::fuzz::WorkDir() + "/output", ec);

  FileSystem fs(zarnel::fuzz::WorkDir());
  FileChannels files(fs);
  Screen screen;
  // One store for the whole process, emptied for every input: a fresh
  // allocation per input costs more than the run itself under the sanitizer.
  static Model* const model = new Model;
  *model = Model{};
  if (auto error = files.OpenForWriting(kLogChannel, ResultPath("FUZZ", ".log")))
    Fail("cannot create the log", error->Text());
  WriteLogFirstLine(files, "FUZZ");

  int Ntimes = 0;
  for (double t : kTimes) model->TimeGrid[++Ntimes] = t;
  model->Ntimes = Ntimes;
  for (int k = 1; k <= kStepSizes; ++k) model->StepSize[k] = kStepSizesUsed[k - 1];
  for (int k = 1; k <= kStepBounds; ++k) model->StepBound[k] = kStepBoundsUsed[k - 1];

  InputIo io{screen, files};
  ResetModel(*model);
  if (std::optional<InputError> error = ReadModelFile(*model, io, "FUZZ")) {
    if (error->file != "input\\FUZZ.inp" || error->message.empty() || error->line < 0)
      Fail("a rejection without file or message", error->Text());
    return 0;
  }
  BuildTransferLists(*model, io);
  BuildSourceGroups(*model, io);
  ListTransfers(*model, io);
  for (const ResultFile& result : kResultFiles) {
    if (auto error = files.OpenForWriting(result.channel, ResultPath("FUZZ", result.extension)))
      Fail("cannot create a result file", error->Text());
    WriteResultTitle(files, result.channel);
  }

  zarnel::testing::FakeGraphicsArea area;
  RecordingGraphics graphics;
  ChartDevice chart{area, graphics, screen};
  zarnel::testing::FakeClock clock;
  SolverIo solver_io{screen, files, chart, clock};
  SolveKinetics(*model, solver_io, Ntimes);
  files.CloseAllFiles();
  CheckRun();
  return 0;
}
