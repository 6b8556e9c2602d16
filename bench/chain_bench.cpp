// The exact solution of a chain model against a dense matrix exponential of
// the whole rate matrix. The model: N nuclides in a chain (branching 1,
// half-lives from 1000 d down), each with the same 40 compartments: 38 in a
// line with every fifth returning a part to the first (recycling) and a
// slow store, and a urine sink; an acute intake of the first nuclide; 200
// output times every 5 days.
//
//   zarnel_bench --benchmark_filter=SolveChain
//
// BM_SolveChain/N solves with SolveChainModel (the whole CSV table);
// BM_SolveChainDense/N takes one dense matrix exponential of the 40N x 40N
// matrix over the 5-day step (Eigen's Pade scaling and squaring) and 200
// products with the state. The counter max_rel_diff is the largest relative
// difference between the two for activities above 1e-12 of the intake.
// BM_SolveChainExactOnly/N is the exact solver alone at the 200 output times.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <string>
#include <unsupported/Eigen/MatrixFunctions>

#include "model/chain_model.h"
#include "solver/chain_solution.h"

namespace {

using namespace zarnel;

constexpr int kCompartments = 40;
constexpr int kTimes = 200;
constexpr double kStep = 5;  // days between output times

ChainModel MakeChain(int nuclides) {
  ChainModel model;
  for (int k = 0; k < nuclides; ++k) {
    ChainNuclide nuclide;
    nuclide.name = "N" + std::to_string(k);
    nuclide.half_life_d = 1000.0 / (k + 1);
    for (int c = 0; c + 1 < kCompartments; ++c)
      nuclide.compartments.push_back("C" + std::to_string(c));
    nuclide.compartments.push_back("Urine");
    nuclide.sink.assign(kCompartments, false);
    nuclide.sink[kCompartments - 1] = true;
    const int last = kCompartments - 2;  // the slow store
    for (int c = 0; c < last; ++c) {
      const double rate =
          std::pow(10.0, 1.0 - 3.0 * c / last) * (1 + 0.1 * k);  // 10 down to 0.01 per day
      nuclide.transfers.push_back({c, c + 1, rate});
      if (c % 5 == 4) nuclide.transfers.push_back({c, 0, 0.3 * rate});
    }
    nuclide.transfers.push_back({last, 0, 0.001});
    nuclide.transfers.push_back({0, kCompartments - 1, 0.5});
    if (k + 1 < nuclides) nuclide.daughters.push_back({k + 1, 1.0});
    model.nuclides.push_back(std::move(nuclide));
  }
  ChainIntake intake;
  intake.nuclide = 0;
  intake.into = {{0, 1.0}};
  intake.amount_bq = 1;
  model.intakes.push_back(intake);
  for (int i = 1; i <= kTimes; ++i) model.times_d.push_back(kStep * i);
  return model;
}

// Activities of every body compartment at every output time, by the dense
// exponential of the activity form (daughter gains b l_d A_p).
std::vector<double> DenseActivities(const ChainModel& model) {
  const int nuclides = static_cast<int>(model.nuclides.size());
  const int n = nuclides * kCompartments;
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (int k = 0; k < nuclides; ++k) {
    const ChainNuclide& nuclide = model.nuclides[k];
    const double lambda = nuclide.DecayConstant();
    for (const ChainTransfer& t : nuclide.transfers) {
      m(k * kCompartments + t.to, k * kCompartments + t.from) += t.rate_per_d;
      m(k * kCompartments + t.from, k * kCompartments + t.from) -= t.rate_per_d;
    }
    for (int c = 0; c < kCompartments; ++c) {
      if (nuclide.sink[c]) continue;
      m(k * kCompartments + c, k * kCompartments + c) -= lambda;
      if (k + 1 < nuclides) {
        m((k + 1) * kCompartments + c, k * kCompartments + c) +=
            model.nuclides[k + 1].DecayConstant();
      }
    }
  }
  const Eigen::MatrixXd step = (m * kStep).exp();
  Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
  x(0) = 1;
  std::vector<double> out;
  for (int i = 0; i < kTimes; ++i) {
    x = step * x;
    out.insert(out.end(), x.data(), x.data() + n);
  }
  return out;
}

void BM_SolveChain(benchmark::State& state) {
  const ChainModel model = MakeChain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Result<ChainTable> solved = SolveChainModel(model);
    benchmark::DoNotOptimize(solved);
  }
  // Accuracy against the dense solution (outside the timing).
  const Result<ChainTable> solved = SolveChainModel(model);
  if (!solved) {
    state.SkipWithError("the chain model was not solved");
    return;
  }
  const ChainTable& table = *solved;
  const std::vector<double> dense = DenseActivities(model);
  const int nuclides = static_cast<int>(model.nuclides.size());
  double worst = 0;
  for (int i = 0; i < kTimes; ++i) {
    std::size_t column = 1;
    for (int k = 0; k < nuclides; ++k) {
      for (int c = 0; c < kCompartments; ++c) {
        const double mine =
            table.At(static_cast<std::size_t>(i) + 1, column + static_cast<std::size_t>(c));
        const double theirs =
            dense[(static_cast<std::size_t>(i) * nuclides + k) * kCompartments + c];
        if (c < kCompartments - 1 && std::fabs(theirs) > 1e-12)
          worst = std::max(worst, std::fabs(mine / theirs - 1));
      }
      // Skip this nuclide's other columns: 40 activities, 39 U, 4 flows, body.
      column += kCompartments + (kCompartments - 1) + 4 + 1;
    }
  }
  state.counters["max_rel_diff"] = worst;
  state.counters["states"] = nuclides * kCompartments;
}
BENCHMARK(BM_SolveChain)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_SolveChainDense(benchmark::State& state) {
  const ChainModel model = MakeChain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto activities = DenseActivities(model);
    benchmark::DoNotOptimize(activities);
  }
  state.counters["states"] = static_cast<double>(state.range(0) * kCompartments);
}
BENCHMARK(BM_SolveChainDense)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The exact solver alone on the chain problem at the 200 output times (no
// 24-hour collection times, no table).
void BM_SolveChainExactOnly(benchmark::State& state) {
  const ChainModel model = MakeChain(static_cast<int>(state.range(0)));
  const ChainProblem problem = MakeChainProblem(model);
  std::vector<double> times = {0};
  times.insert(times.end(), model.times_d.begin(), model.times_d.end());
  for (auto _ : state) {
    ExactSolution solution =
        SolveExact(problem.system, problem.initial, problem.sources, problem.impulses, times);
    benchmark::DoNotOptimize(solution);
  }
  state.counters["states"] = static_cast<double>(state.range(0) * kCompartments);
}
BENCHMARK(BM_SolveChainExactOnly)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
