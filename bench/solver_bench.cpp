// The shipped solver against its straightforward form on a model of 70
// compartments and 200 transfers, every compartment active, over the full
// step limit of 1,000,000 steps. The report time lies beyond reach, so the
// step limit ends every run; the result files go to a temporary directory.
//
//   zarnel_bench --benchmark_filter=SolveKinetics --benchmark_repetitions=5
//
// per_compartment_step is the time of one run divided by 70 x 1,000,000.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/time_files.h"
#include "solver/exact_kinetics.h"
#include "solver/reference_solver.h"
#include "solver/result_files.h"
#include "solver/solver.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/screen.h"

namespace zarnel {
namespace {

constexpr int kCompartments = 70;
constexpr int kTransfers = 200;

// Compartments 1-67 "c1".."c67", then excreta, feces and urine. Every
// ordinary compartment has an initial activity and a chronic intake that
// lasts the whole run, and every compartment but the first has a donor, so
// no compartment ever empties. The transfers join random pairs
// (fixed seed), about half of them towards lower numbers (feedback), with
// rates from 0.001 to 100 per day; the decay constant is that of a 30-day
// half-life; each step is 0.1 day.
std::unique_ptr<Model> BenchModel() {
  auto model = std::make_unique<Model>();
  ResetModel(*model);
  std::mt19937 random(20240601);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const char* excretion_names[] = {"excreta", "feces", "urine"};
  for (int m = 1; m <= kCompartments; ++m) {
    model->NameList[m] = m <= 67 ? "c" + std::to_string(m) : excretion_names[m - 68];
    model->Ao[m] = m <= 67 ? uniform(0.001, 0.02) : 0;
    model->Po[m] = m <= 67 ? uniform(0.001, 0.01) : 0;
  }
  model->Ncomp = kCompartments;
  auto add = [&](int from, int to) {
    if (from == to || model->TransferIndex[from][to] != 0) return;
    const int n = ++model->Ntran;
    model->TransferRate[n] = std::pow(10.0, uniform(-3, 2));
    model->TransferIndex[from][to] = n;
  };
  for (int m = 2; m <= kCompartments; ++m) add(static_cast<int>(uniform(1, 68)), m);
  while (model->Ntran < kTransfers)
    add(static_cast<int>(uniform(1, 68)), static_cast<int>(uniform(1, 71)));
  for (int i = 1; i <= kCompartments; ++i) {
    for (int k = 1; k <= kCompartments; ++k) {
      if (model->TransferIndex[k][i] != 0) model->InflowDonor[i][++model->InflowCount[i]] = k;
      if (model->TransferIndex[i][k] != 0) {
        model->OutflowTransfer[i][++model->OutflowCount[i]] = model->TransferIndex[i][k];
        ++model->OutflowTotal;
      }
    }
  }
  // One source group per compartment.
  model->Nsource = kCompartments;
  for (int m = 1; m <= kCompartments; ++m) {
    model->SourceList[m] = model->NameList[m];
    model->SourceMembers[m][0] = 1;
    model->SourceMembers[m][1] = m;
  }
  model->DecayConstant = 0.6931471 / 30;
  model->ChronicIntake = 1e30;
  model->TimeGrid[1] = 1e30;
  model->Ntimes = 1;
  for (int i = 1; i <= kStepSizes; ++i) model->StepSize[i] = 0.1;
  return model;
}

// A temporary working directory with an "output" directory in it.
class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarnel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/output");
  }
  ~WorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

using SolveFunction = RunSummary (*)(Model&, ReportListener&);

void RunBenchmark(benchmark::State& state, SolveFunction solve, bool per_step = true) {
  const std::unique_ptr<Model> original = BenchModel();
  auto model = std::make_unique<Model>();
  WorkDir dir;
  FileSystem fs(dir.Path());
  for (auto _ : state) {
    state.PauseTiming();
    *model = *original;
    FileChannels files(fs);
    bool opened = !files.OpenForWriting(kLogChannel, ResultPath("BENCH", kLogExtension));
    for (const ResultFile& file : kResultFiles)
      opened = !files.OpenForWriting(file.channel, ResultPath("BENCH", file.extension)) && opened;
    if (!opened) {
      state.SkipWithError("cannot create the result files");
      return;
    }
    ChannelLines log(files, kLogChannel);
    ChannelLines act(files, kActChannel);
    ChannelLines u50(files, kU50Channel);
    ChannelLines ext(files, kExtChannel);
    ResultFilesWriter writer({log, act, u50, ext});
    state.ResumeTiming();
    solve(*model, writer);
    benchmark::DoNotOptimize(model->Activity.data());
  }
  // Time per compartment-step, shown with its unit (e.g. "5.8ns").
  if (!per_step) return;
  state.counters["per_compartment_step"] = benchmark::Counter(
      kCompartments * double{kMaxSteps},
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SolveKinetics(benchmark::State& state) { RunBenchmark(state, SolveKinetics); }
void BM_SolveKinetics_Straightforward(benchmark::State& state) {
  RunBenchmark(state, SolveKineticsStraightforward);
}

// The same run from the exact solution (zarnel run --exact): the same model,
// report times and result files.
RunSummary SolveExactRun(Model& model, ReportListener& listener) {
  return SolveKineticsExact(model, listener).value_or(RunSummary{});
}
void BM_SolveExact(benchmark::State& state) { RunBenchmark(state, SolveExactRun, false); }

BENCHMARK(BM_SolveKinetics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveKinetics_Straightforward)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarnel
