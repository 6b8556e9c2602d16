// Test harness of the solver: models built from a short description, and a
// run of a solver with the four result files written into memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "solver/report.h"
#include "solver/result_files.h"
#include "solver/solver.h"
#include "text/line_sink.h"

namespace zarnel::testing {

struct CompartmentLayout {
  std::string name;
  double Ao = 0;
  double Po = 0;
};

struct TransferLayout {
  std::string from;
  std::string to;
  double rate = 0;  // per day
};

// A model as the model input would leave it: compartments in the given
// order (excretion compartments last), transfers numbered from 1 in the
// given order, the inflow and outflow lists ascending, and the source groups
// formed by dropping a final "_" and one character from the names.
struct ModelLayout {
  std::vector<CompartmentLayout> compartments;
  std::vector<TransferLayout> transfers;
  double DecayConstant = 0;
  double ChronicIntake = 0;
  std::vector<double> times;  // TimeGrid
  std::vector<double> step_sizes = {1, 1, 1, 1, 1};
  std::vector<int> step_bounds = {0, 0, 0, 0};
};

// Compartments: ai (lung group), blood with a chronic intake, ub_cont,
// lli_cont (which feeds blood back, one step late), feces and urine; half a
// day per step for two steps, then one day.
inline ModelLayout SmallModel() {
  ModelLayout layout;
  layout.compartments = {{"ai", 1, 0},       {"blood", 0, 0.5}, {"ub_cont", 0, 0},
                         {"lli_cont", 0, 0}, {"feces", 0, 0},   {"urine", 0, 0}};
  layout.transfers = {{"ai", "lli_cont", 100},
                      {"blood", "ub_cont", 2},
                      {"ub_cont", "urine", 12},
                      {"lli_cont", "feces", 1},
                      {"lli_cont", "blood", 0.2}};
  layout.DecayConstant = 0.06931471;
  layout.ChronicIntake = 1.5;
  layout.times = {0.5, 1.0, 1.2, 2.5};
  layout.step_sizes = {0.5, 1, 1, 1, 1};
  layout.step_bounds = {2, 100, 100, 100};
  return layout;
}

inline std::string GroupName(const std::string& name) {
  const std::size_t n = name.size();
  if (n >= 2 && name[n - 2] == '_') return name.substr(0, n - 2);
  return name;
}

inline int Position(std::span<const std::string> list, int count, std::string_view name) {
  for (int i = 1; i <= count; ++i) {
    if (list[i] == name) return i;
  }
  return 0;
}

inline std::unique_ptr<Model> BuildModel(const ModelLayout& layout) {
  auto model = std::make_unique<Model>();
  ResetModel(*model);
  for (const CompartmentLayout& c : layout.compartments) {
    const int m = ++model->Ncomp;
    model->NameList[m] = c.name;
    model->Ao[m] = c.Ao;
    model->Po[m] = c.Po;
  }
  for (const TransferLayout& tr : layout.transfers) {
    const int n = ++model->Ntran;
    const int from = Position(model->NameList, model->Ncomp, tr.from);
    const int to = Position(model->NameList, model->Ncomp, tr.to);
    EXPECT_TRUE(from != 0 && to != 0) << tr.from << " -> " << tr.to;
    model->TransferRate[n] = tr.rate;
    model->TransferIndex[from][to] = n;
  }
  for (int i = 1; i <= model->Ncomp; ++i) {
    for (int k = 1; k <= model->Ncomp; ++k) {
      if (model->TransferIndex[k][i] != 0) model->InflowDonor[i][++model->InflowCount[i]] = k;
      if (model->TransferIndex[i][k] != 0) {
        model->OutflowTransfer[i][++model->OutflowCount[i]] = model->TransferIndex[i][k];
        ++model->OutflowTotal;
      }
    }
  }
  for (int m = 1; m <= model->Ncomp; ++m) {
    const std::string group = GroupName(model->NameList[m]);
    int g = Position(model->SourceList, model->Nsource, group);
    if (g == 0) {
      g = ++model->Nsource;
      model->SourceList[g] = group;
    }
    auto& members = model->SourceMembers[g];
    members[++members[0]] = m;
  }
  model->DecayConstant = layout.DecayConstant;
  model->ChronicIntake = layout.ChronicIntake;
  for (std::size_t i = 0; i < layout.times.size(); ++i) model->TimeGrid[i + 1] = layout.times[i];
  model->Ntimes = static_cast<int>(layout.times.size());
  for (int i = 1; i <= kStepSizes; ++i) model->StepSize[i] = layout.step_sizes[i - 1];
  for (int i = 1; i <= kStepBounds; ++i) model->StepBound[i] = layout.step_bounds[i - 1];
  return model;
}

using SolveFunction = RunSummary (*)(Model&, ReportListener&);

// The report rows of a run as numbers (time, group activities, R_tb, group
// transformations, E_u, E_f, R_lng, R_tb), as the listener is told them.
class RowRecorder : public ReportListener {
 public:
  void OnReportRow(const ReportRow& row) override {
    std::vector<double> values = {row.t};
    values.insert(values.end(), row.SourceActivity.begin(), row.SourceActivity.end());
    values.push_back(row.R_tb);
    values.insert(values.end(), row.SourceTransformations.begin(), row.SourceTransformations.end());
    values.insert(values.end(), {row.E_u, row.E_f, row.R_lng, row.R_tb});
    rows.push_back(std::move(values));
  }
  std::vector<std::vector<double>> rows;
};

// The time a run took as the program's run timer would put it into the
// run's end: 250 ms.
class QuarterSecond : public ReportListener {
 public:
  void OnReportRow(const ReportRow& /*row*/) override {}
  void OnRunEnd(RunEnd& end) override { end.milliseconds = 250; }
};

// Everything one solver run leaves behind.
struct RunResult {
  std::string log, act, u50, ext;  // whole file contents
  RowRecorder rows;
  RunSummary summary;
};

// The lines of a file's contents, each without its CR LF; fails the test
// when a line does not end with CR LF.
inline std::vector<std::string> Lines(const std::string& contents) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < contents.size()) {
    const std::size_t end = contents.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF: " << contents.substr(start);
      lines.push_back(contents.substr(start));
      break;
    }
    lines.push_back(contents.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Runs `solve` on `model` with the model's Ntimes, its result files written
// into memory (lines ended by CR LF) and a run that takes 250 ms.
inline std::unique_ptr<RunResult> RunSolver(Model& model, SolveFunction solve) {
  auto result = std::make_unique<RunResult>();
  LineText log("\r\n"), act("\r\n"), u50("\r\n"), ext("\r\n");
  ResultFilesWriter writer({log, act, u50, ext});
  QuarterSecond time;
  ReportListeners listeners{&time, &writer, &result->rows};
  result->summary = solve(model, listeners);
  result->log = log.Text();
  result->act = act.Text();
  result->u50 = u50.Text();
  result->ext = ext.Text();
  return result;
}

}  // namespace zarnel::testing
