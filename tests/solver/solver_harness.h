// Test harness of the solver: models built from a short description, and a
// run of a solver in a temporary working directory with the four result
// files read back.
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
#include "plot/chart_device.h"
#include "plot/drawing.h"
#include "solver/run_timer.h"
#include "solver/solver.h"
#include "support/fake_clock.h"
#include "support/fake_graphics_area.h"
#include "support/ok.h"
#include "support/temp_dir.h"
#include "support/temp_work_dir.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/screen.h"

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

using SolveFunction = RunSummary (*)(Model&, SolverIo&, int);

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

// Everything one solver run leaves behind.
struct RunResult {
  std::string log, act, u50, ext;  // whole file contents
  Screen screen;
  RecordingGraphics graphics;
  int chart_areas = 0;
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

// Runs `solve` on `model` with the model's Ntimes, the result files of the
// model "TEST" open on channels 1-4 in a fresh working directory, and a
// clock that reads 10:00:00.000 and then 10:00:00.250 for ever.
inline std::unique_ptr<RunResult> RunSolver(Model& model, SolveFunction solve) {
  TempWorkDir work;
  work.dir.MakeDir("output");
  FileChannels& files = work.files;
  const char* paths[] = {"", "output\\TEST.log", "output\\TEST.act", "output\\TEST.u50",
                         "output\\TEST.ext"};
  for (int channel = 1; channel <= 4; ++channel)
    EXPECT_TRUE(Ok(files.OpenForWriting(channel, paths[channel]))) << paths[channel];
  auto result = std::make_unique<RunResult>();
  testing::FakeGraphicsArea area;
  ChartDevice chart{area, result->graphics, result->screen};
  FakeClock clock({{10, 0, 0, 0}, {10, 0, 0, 250}});
  SolverIo io{result->screen, files, chart, clock, &result->rows};
  result->summary = solve(model, io, model.Ntimes);
  files.CloseAllFiles();
  result->log = ReadFileBytes(work.dir / "output/TEST.log");
  result->act = ReadFileBytes(work.dir / "output/TEST.act");
  result->u50 = ReadFileBytes(work.dir / "output/TEST.u50");
  result->ext = ReadFileBytes(work.dir / "output/TEST.ext");
  result->chart_areas = static_cast<int>(area.gfx_calls.size());
  return result;
}

}  // namespace zarnel::testing
