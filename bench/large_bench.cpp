// The exact solution of large models, as `zarnel solve` computes it: the
// models of bench/large_models.py (a chain of 10 nuclides x 40 and x 150
// compartments, random sparse models of 1000 and 3000 compartments with
// loops, rates 1e-4 .. 1e3 per day), 200 output times from 0.01 d to 50
// years. bench/compare_large.sh times the whole program beside SUNDIALS
// CVODE and checks both against a high-precision reference.
//
//   zarnel_bench --benchmark_filter=SolveLarge
//
// BM_SolveLarge/MODEL: SolveChainModel (solution and the whole CSV table).
// BM_SolveLargePlan/MODEL: the same problem solved again through an
// ExactPlan made once (what a parameter study pays per solution).
// BM_ExactCostModel_*: the two constants of the exact solver's cost model
// (seconds per multiply-add of the block products and of the sparse
// vector series), as the counter ns_per_op.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "model/toml_model.h"
#include "solver/chain_solution.h"
#include "solver/exact_blocks.h"
#include "solver/exact_solver.h"

namespace zarnel {
namespace {

ChainModel ReadBenchModel(const std::string& name) {
  const std::string path = std::string(ZARNEL_BENCH_MODELS) + "/" + name + ".toml";
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  Result<TomlModel> read = ParseTomlModel(text.str(), path);
  if (!read) return {};
  return read->model;
}

void BM_SolveLarge(benchmark::State& state, const std::string& name) {
  const ChainModel model = ReadBenchModel(name);
  if (model.nuclides.empty()) {
    state.SkipWithError("no model: build the target zarnel_bench_models");
    return;
  }
  for (auto _ : state) {
    Result<ChainTable> table = SolveChainModel(model);
    benchmark::DoNotOptimize(table);
  }
  state.counters["states"] = MakeChainProblem(model).system.size;
}

void BM_SolveLargePlan(benchmark::State& state, const std::string& name) {
  const ChainModel model = ReadBenchModel(name);
  if (model.nuclides.empty()) {
    state.SkipWithError("no model: build the target zarnel_bench_models");
    return;
  }
  const ChainProblem problem = MakeChainProblem(model);
  const ExactPlan plan(problem.system, model.times_d);
  for (auto _ : state) {
    double sum = 0;
    plan.Solve(problem.system, problem.initial, problem.sources, problem.impulses,
               [&](const ExactRow& row) { sum += row.amount[0]; });
    benchmark::DoNotOptimize(sum);
  }
  state.counters["states"] = problem.system.size;
}

const char* const kModels[] = {"chain_10x40", "chain_10x150", "random_1000", "random_3000"};

[[maybe_unused]] const bool kRegistered = [] {
  for (const char* name : kModels) {
    benchmark::RegisterBenchmark((std::string("BM_SolveLarge/") + name).c_str(), BM_SolveLarge,
                                 std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* name : kModels) {
    benchmark::RegisterBenchmark((std::string("BM_SolveLargePlan/") + name).c_str(),
                                 BM_SolveLargePlan, std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// One product of block-sparse matrices whose tiles all reach each other
// (480 states, tiles of 48), one thread.
void BM_ExactCostModel_Dense(benchmark::State& state) {
  const exact::Index n = 480;
  std::vector<std::pair<exact::Index, exact::Index>> edges;
  for (exact::Index i = 0; i < n; ++i) edges.emplace_back(i, (i + 1) % n);
  const exact::BlockPattern pattern = exact::MakeBlockPattern(n, edges, 48);
  exact::Packed a(pattern), b(pattern), c(pattern);
  for (double& v : a.Data()) v = 1e-3;
  for (double& v : b.Data()) v = 2e-3;
  for (auto _ : state) {
    exact::Multiply(a, b, c, 1);
    benchmark::DoNotOptimize(c.Data().data());
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      pattern.product_work * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExactCostModel_Dense)->Unit(benchmark::kMillisecond);

// The vector series alone: a chain of 2000 states with loops, rates of
// about 1 per day, one output time at 50 days (norm x span about 200, far
// too short for levels to pay), one thread.
void BM_ExactCostModel_Series(benchmark::State& state) {
  const int n = 2000;
  LinearSystem system;
  system.size = n;
  system.loss.assign(n, 1e-3);
  for (int i = 0; i + 1 < n; ++i) {
    system.transfers.push_back({i, i + 1, 1.0});
    if (i % 7 == 6) system.transfers.push_back({i, i - 5, 0.5});
  }
  const std::vector<double> initial(n, 1.0);  // every state holds some: no front to follow
  const std::vector<double> times = {50};
  ExactOptions options;
  options.threads = 1;
  double norm = 0;
  {
    std::vector<double> column(n, 0), removal(system.loss);
    for (const auto& t : system.transfers) removal[t.from] += t.rate;
    double alpha = 0;
    for (double r : removal) alpha = std::max(alpha, r);
    for (int i = 0; i < n; ++i) column[i] += alpha - removal[i];
    for (const auto& t : system.transfers) column[t.from] += t.rate;
    for (double c : column) norm = std::max(norm, c);
  }
  const double terms = norm * 50 + std::ceil(norm * 50 / 32) * 12;
  const double per_term = static_cast<double>(n + system.transfers.size()) + 2.0 * n;
  for (auto _ : state) {
    double sum = 0;
    SolveExact(
        system, initial, {}, {}, times, [&](const ExactRow& row) { sum += row.amount[1]; },
        options);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns_per_op"] =
      benchmark::Counter(terms * per_term * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExactCostModel_Series)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarnel
