// Fitting intakes against solving the same model at the same times, on the
// Cs-137 whole-body example (examples/fit: Cs-137 with Ba-137m after
// inhalation, 52 compartments; 10 whole-body counts, one below its
// detection limit):
//
//   zarnel_bench --benchmark_filter=Fit
//
// BM_FitSolve is one exact solution of the model (the intake given a
// number) at the measurement times, as `zarnel solve` computes it.
// BM_FitKnownTime is the whole fit: the model's responses per unit intake,
// the maximum of the likelihood, the 95 % range, the chi-square test.
// BM_FitUnknownTime is the same with the intake's time unknown in
// [-30, 0] d: the likelihood profiled over the window. Their counters: the
// model solutions (`solves`) and trial times the fit took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fit/measurements.h"
#include "fit/model_fit.h"
#include "model/toml_model.h"
#include "solver/chain_solution.h"
#include "text/whole_file.h"

namespace {

using namespace zarnel;

struct Example {
  ChainModel model;
  std::vector<Measurement> data;
  bool ok = false;
};

Example CsWholeBody() {
  Example example;
  const std::string base = std::string(ZARNEL_SOURCE_DIR) + "/examples/fit/cs137_whole_body";
  Result<std::string> model_text = ReadWholeFile(base + ".toml");
  Result<std::string> data_text = ReadWholeFile(base + ".csv");
  if (!model_text || !data_text) return example;
  Result<TomlModel> read = ParseTomlModel(*model_text, "m.toml", ModelUnknowns::Allowed);
  Result<std::vector<Measurement>> data = ReadMeasurements(*data_text, "d.csv");
  if (!read || !data) return example;
  example.model = read->model;
  example.data = *data;
  example.ok = true;
  return example;
}

void BM_FitSolve(benchmark::State& state) {
  Example example = CsWholeBody();
  if (!example.ok) {
    state.SkipWithError("the example cannot be read");
    return;
  }
  ChainModel model = example.model;
  model.intakes[0].fit_amount = false;
  model.intakes[0].amount_bq = 1;
  model.times_d.clear();
  for (const Measurement& m : example.data) model.times_d.push_back(m.time_d);
  std::sort(model.times_d.begin(), model.times_d.end());
  model.times_d.erase(std::unique(model.times_d.begin(), model.times_d.end()), model.times_d.end());
  for (auto _ : state) {
    Result<ChainTable> table = SolveChainModel(model);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_FitSolve)->Unit(benchmark::kMillisecond);

void Fit(benchmark::State& state, const ChainModel& model, const std::vector<Measurement>& data) {
  int solves = 0, trials = 0;
  for (auto _ : state) {
    Result<ModelFit> fit = FitModel(model, data, "m.toml", "d.csv");
    if (!fit) {
      state.SkipWithError(fit.error().Text().c_str());
      return;
    }
    solves = fit->solves;
    trials = fit->trial_times;
    benchmark::DoNotOptimize(fit);
  }
  state.counters["solves"] = solves;
  state.counters["trial_times"] = trials;
}

void BM_FitKnownTime(benchmark::State& state) {
  Example example = CsWholeBody();
  if (!example.ok) {
    state.SkipWithError("the example cannot be read");
    return;
  }
  Fit(state, example.model, example.data);
}
BENCHMARK(BM_FitKnownTime)->Unit(benchmark::kMillisecond);

void BM_FitUnknownTime(benchmark::State& state) {
  Example example = CsWholeBody();
  if (!example.ok) {
    state.SkipWithError("the example cannot be read");
    return;
  }
  ChainIntake& intake = example.model.intakes[0];
  intake.fit_time = true;
  intake.earliest_d = -30;
  intake.latest_d = 0;
  Fit(state, example.model, example.data);
}
BENCHMARK(BM_FitUnknownTime)->Unit(benchmark::kMillisecond);

}  // namespace
