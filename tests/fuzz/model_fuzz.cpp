// A model file of any content through the whole model input and a short
// solver run: ReadModelFile, BuildTransferLists, BuildSourceGroups,
// ListTransfers and SolveKinetics over a fixed schedule of about a hundred
// steps and six report times. A rejected file must come with its file name
// and what is wrong; an accepted one must give result files made of whole
// CR LF lines whose rows hold nothing but numbers (no NaN or Inf), the same
// number of rows in each file, and that number in the log; a row for every
// report time unless the log says that the body was exhausted; and at the end
// the balance of activity: what was taken in equals what is in the
// compartments, what decayed and what is on its way between two compartments,
// within the rounding that the stepping method and the result files allow.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_workdir.h"
#include "model/model_input.h"
#include "solver/compartment_step.h"
#include "solver/kinetics_run.h"
#include "solver/result_files.h"
#include "solver/solver.h"
#include "solver/units.h"
#include "text/line_sink.h"
#include "text/number_text.h"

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

// Rows of a result file: everything after its column-header line.
std::size_t CheckRows(const std::string& bytes, std::string_view file) {
  const std::vector<std::string> lines = WholeLines(bytes, file);
  if (lines.size() < 2) Fail("no time-0 row in", file);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& row = lines[i];
    if (row.size() < 9 || row.find_first_not_of(" 0123456789.E+-") != std::string::npos)
      Fail("a row that is not all numbers", std::string(file) + ": " + row);
  }
  return lines.size() - 1;
}

// The numbers of a result row, in order (a field widened by a three-digit
// exponent may touch the next one).
std::vector<double> RowNumbers(std::string_view row) {
  std::vector<double> numbers;
  while (row.find_first_not_of(' ') != std::string_view::npos) {
    const std::size_t length = NumberLength(row);
    if (length == 0) Fail("a row field that is not a number", row);
    numbers.push_back(TextToNumber(row.substr(0, length)));
    row.remove_prefix(length);
  }
  return numbers;
}

// The first compartment of the name among 1..Ncomp, as the solver finds the
// excretion compartments; 0 when there is none.
int CompartmentNamed(const Model& model, std::string_view name) {
  for (int m = 1; m <= model.Ncomp; ++m) {
    if (model.NameList[m] == name) return m;
  }
  return 0;
}

// The balance of activity at the end of the run (fraction of intake):
//   sum of Ao + the input rates Po delivered in the steps taken
//     = activity in every compartment + decayed + on its way,
// where "decayed" is the decay constant times the activity integral of the
// compartments that decay, read back from the last .u50 row (transformations
// / 86400), and "on its way" is what the last step took out of a compartment
// towards one that comes before it (and so is advanced first): the solver
// hands it over in the next step. The tolerance: the five significant digits
// of the .u50 numbers (5e-5 of the intake), and the rounding of the one-
// compartment step, which for a small removal c = rate x step can reach a few
// units in the last place of (inflow / c) per step and compartment, with the
// inflow at most the intake (below kSeriesLimit the step takes the series,
// which does not divide by c: a half-life of 1.8e308 days, with its decay
// constant of 4e-309 per day, must not make the tolerance infinite, and then
// NaN for a model without intake); plus what the step sets to 0 below
// kFlushLimit.
void CheckBalance(const Model& model, const std::vector<std::string>& log,
                  const std::vector<std::string>& u50) {
  int steps = -1;
  for (const std::string& line : log) {
    if (line.starts_with("Calculations completed")) {
      steps = static_cast<int>(TextToNumber(line.substr(22)));
    }
  }
  if (steps < 0) Fail("the log does not say how many steps were taken");

  const int excreta = CompartmentNamed(model, "excreta");
  const int urine = CompartmentNamed(model, "urine");
  const int feces = CompartmentNamed(model, "feces");
  auto excretion = [&](int m) { return m == excreta || m == urine || m == feces; };
  const int nExc = (excreta != 0) + (urine != 0) + (feces != 0);
  // The .u50 columns are the groups 1..Nsource - nExc: the activity integral
  // of the compartments that decay only when the excretion compartments are
  // exactly the members of the last nExc groups. A model whose names join an
  // excretion compartment with others in one group ("urine_a" and "urine")
  // has a .u50 file that says something else; its balance is not checked.
  int excretion_members = 0;
  for (int g = model.Nsource - nExc + 1; g <= model.Nsource; ++g) {
    for (int i = 1; i <= model.SourceMembers[g][0]; ++i) {
      if (!excretion(model.SourceMembers[g][i])) return;
      ++excretion_members;
    }
  }
  if (excretion_members != nExc) return;

  constexpr double kEpsilon = 1.1102230246251565e-16;  // half a unit in the last place
  double intake = 0;
  for (int m = 1; m <= model.Ncomp; ++m) intake += model.Ao[m];
  double po = 0;
  for (int m = 1; m <= model.Ncomp; ++m) po += model.Po[m];
  double rounding = 0;  // relative to the intake
  double t = 0;
  for (int n = 1; n <= steps; ++n) {
    const double dt = StepLength(model, n);
    t = t + dt;
    if (model.ChronicIntake > t) intake += dt * po;
    for (int m = 1; m <= model.Ncomp; ++m) {
      double lambda = excretion(m) ? 0 : model.DecayConstant;
      for (int j = 1; j <= model.OutflowCount[m]; ++j) {
        lambda += model.TransferRate[model.OutflowTransfer[m][j]];
      }
      const double c = lambda * dt;
      const double amplification = c > 0 && c < 1 ? 1 / std::max(c, kSeriesLimit) : 1;
      rounding += 8 * kEpsilon * amplification;
    }
  }

  double activity = 0;
  for (int m = 1; m <= model.Ncomp; ++m) activity += model.Activity[m];
  const std::vector<double> last = RowNumbers(u50.back());
  double transformations = 0;
  for (std::size_t i = 1; i < last.size(); ++i) transformations += last[i];
  const double decayed = model.DecayConstant * transformations / kSecondsPerDay;
  double on_its_way = 0;
  for (int m = 1; m <= model.Ncomp; ++m) {
    for (int j = 1; j <= model.InflowCount[m]; ++j) {
      const int d = model.InflowDonor[m][j];
      if (d > m)
        on_its_way += model.TransferRate[model.TransferIndex[d][m]] * model.ActivityIntegral[d];
    }
  }

  const double residual = activity + decayed + on_its_way - intake;
  const double tolerance =
      intake * (1e-4 + rounding) + model.Ncomp * (steps + 1) * kFlushLimit + 1e-300;
  if (!(std::fabs(residual) <= tolerance)) {
    Fail("the activity does not balance",
         "intake " + NumberText(intake) + ", in the compartments " + NumberText(activity) +
             ", decayed " + NumberText(decayed) + ", on its way " + NumberText(on_its_way) +
             ", tolerance " + NumberText(tolerance));
  }
}

// The result files of a run, as written.
struct ResultTexts {
  LineText log{"\r\n"};
  LineText act{"\r\n"};
  LineText u50{"\r\n"};
  LineText ext{"\r\n"};
};

void CheckRun(const Model& model, int Ntimes, const ResultTexts& files) {
  const std::vector<std::string> log = WholeLines(files.log.Text(), "FUZZ.log");
  const std::size_t rows = CheckRows(files.act.Text(), "FUZZ.act");
  if (CheckRows(files.u50.Text(), "FUZZ.u50") != rows ||
      CheckRows(files.ext.Text(), "FUZZ.ext") != rows)
    Fail("the result files hold different numbers of rows");
  const std::string reported = ReportedLine(static_cast<int>(rows));
  bool found = false;
  bool exhausted = false;
  for (const std::string& line : log) {
    found = found || line == reported;
    exhausted = exhausted || line == kExhaustedLine;
  }
  if (!found) Fail("the log does not say", reported);
  // The time-0 row and one row for every report time, unless the body ran out
  // of activity (and the log says so).
  if (rows != static_cast<std::size_t>(Ntimes) + 1 && !exhausted) {
    Fail("a report time without its row, and no word of it in the log");
  }
  CheckBalance(model, log, WholeLines(files.u50.Text(), "FUZZ.u50"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One store for the whole process, filled for every input: a fresh
  // allocation per input costs more than the run itself under the sanitizer.
  static Model* const model = new Model;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<Model> read = ReadLegacyModel(text, "input\\FUZZ.inp");
  if (!read) {
    const Error& error = read.error();
    if (error.file != "input\\FUZZ.inp" || error.message.empty() || error.line < 0)
      Fail("a rejection without file or message", error.Text());
    return 0;
  }
  *model = std::move(*read);
  // The echo and the listing of an accepted model are made whole.
  ModelEcho(*model);
  SourceTable(*model);
  TransferListing(*model);

  int Ntimes = 0;
  for (double t : kTimes) model->TimeGrid[++Ntimes] = t;
  model->Ntimes = Ntimes;
  for (int k = 1; k <= kStepSizes; ++k) model->StepSize[k] = kStepSizesUsed[k - 1];
  for (int k = 1; k <= kStepBounds; ++k) model->StepBound[k] = kStepBoundsUsed[k - 1];

  ResultTexts files;
  ResultFilesWriter writer({files.log, files.act, files.u50, files.ext});
  SolveKinetics(*model, writer);
  CheckRun(*model, Ntimes, files);
  return 0;
}
