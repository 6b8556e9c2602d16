// Sampling runs: parameter sets drawn and solved, as `zarnel sample` does
// them (without the files), on one thread and on several.
//
//   zarnel_bench --benchmark_filter=BM_Sample
//
// BM_SampleCs137/T: 1,000 sets (Latin hypercube) of the example model
// examples/models/cs137_ba137m_ingestion_uncertain.toml (2 nuclides x 10
// compartments, 5 shared factors, 129 output times, every column kept) on
// T threads, and the percentile bands over them.
// BM_SampleChain100/N/T: N sets of a chain of 100 compartments (99 in a
// line, every fifth returning a part to the first, and a urine sink) with 10
// lognormal rates, 41 output times from 0.1 to 10^4 d, the body and
// urine_24h columns kept, on T threads.
// The counter sets_per_s is the rate of the whole run (wall-clock time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "model/toml_model.h"
#include "uncertainty/sample_statistics.h"
#include "uncertainty/sampling.h"

namespace {

using namespace zarnel;

ChainModel ExampleModel() {
  std::ifstream in(std::string(ZARNEL_SOURCE_DIR) +
                   "/examples/models/cs137_ba137m_ingestion_uncertain.toml");
  std::ostringstream text;
  text << in.rdbuf();
  Result<TomlModel> read = ParseTomlModel(text.str(), "cs137_ba137m_ingestion_uncertain.toml");
  return read ? read->model : ChainModel{};
}

// The chain of 100 compartments as a model file.
ChainModel Chain100() {
  constexpr int kLine = 99;
  std::ostringstream toml;
  toml << "[[nuclide]]\nname = \"N\"\nhalf_life_d = 1000\ncompartments = [";
  for (int c = 0; c < kLine; ++c) toml << "\"C" << c << "\", ";
  toml << "\"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [";
  for (int c = 0; c + 1 < kLine; ++c) {
    const double rate = std::pow(10.0, 1.0 - 3.0 * c / (kLine - 1));  // 10 down to 0.01 per day
    toml << "[\"C" << c << "\", \"C" << c + 1 << "\", " << rate << "], ";
    if (c % 5 == 4) toml << "[\"C" << c << "\", \"C0\", " << 0.3 * rate << "], ";
  }
  toml << "[\"C" << kLine - 1 << "\", \"C0\", 0.001], [\"C0\", \"Urine\", 0.5]]\n";
  toml << "[[intake]]\nnuclide = \"N\"\ninto = { C0 = 1 }\namount = 1\n";
  toml << "[output]\ngrid = { from_d = 0.1, to_d = 10000, per_decade = 8 }\n";
  toml << "[uncertainty.transfers]\n";
  for (int c = 0; c < 90; c += 10)
    toml << "\"C" << c << "->C" << c + 1 << "\" = { lognormal_gsd = 1.5 }\n";
  toml << "\"C0->Urine\" = { lognormal_gsd = 2 }\n";
  Result<TomlModel> read = ParseTomlModel(toml.str(), "chain100.toml");
  return read ? read->model : ChainModel{};
}

void Run(benchmark::State& state, const ChainModel& model, SampleRequest request) {
  if (model.uncertainty.Empty()) {
    state.SkipWithError("the model was not read");
    return;
  }
  for (auto _ : state) {
    Result<SampleSlice> whole = SampleSets(model, request, nullptr);
    if (!whole) {
      state.SkipWithError(whole.error().message.c_str());
      return;
    }
    Result<SampleBands> bands = BandsOf(*whole, request.threads);
    benchmark::DoNotOptimize(bands);
  }
  state.counters["sets_per_s"] = benchmark::Counter(static_cast<double>(request.sets),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SampleCs137(benchmark::State& state) {
  static const ChainModel model = ExampleModel();
  SampleRequest request;
  request.sets = 1000;
  request.threads = static_cast<int>(state.range(0));
  Run(state, model, request);
}
BENCHMARK(BM_SampleCs137)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SampleChain100(benchmark::State& state) {
  static const ChainModel model = Chain100();
  SampleRequest request;
  request.sets = static_cast<std::uint64_t>(state.range(0));
  request.threads = static_cast<int>(state.range(1));
  request.columns = {"body", "urine_24h"};
  Run(state, model, request);
}
BENCHMARK(BM_SampleChain100)
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Args({10000, 8})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
