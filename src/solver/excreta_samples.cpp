#include "solver/excreta_samples.h"

#include <algorithm>
#include <cmath>

namespace zarnel {

namespace {

constexpr int kUrine = 0;
constexpr int kFeces = 1;
constexpr int kKinds = 2;

// The model's system with a sample state per nuclide and kind after its own
// states: the transfers into a urine (faeces) sink of a nuclide go to that
// nuclide's urine (faeces) sample instead; a sample decays as the nuclide's
// body compartments do and makes its daughters' atoms in their samples of
// the same kind.
struct Window {
  LinearSystem system;
  int base = 0;  // the model's states come first
  int Sample(std::size_t nuclide, int kind) const {
    return base + static_cast<int>(nuclide) * kKinds + kind;
  }
};

Window MakeWindow(const ChainModel& model, const SampleInputs& inputs) {
  const LinearSystem& system = *inputs.system;
  const std::size_t nuclides = model.nuclides.size();
  Window window;
  window.base = system.size;
  LinearSystem& w = window.system;
  w.size = system.size + static_cast<int>(nuclides) * kKinds;
  w.loss = system.loss;
  w.loss.resize(static_cast<std::size_t>(w.size), 0.0);
  // Where what enters each state goes in the window.
  std::vector<int> target(static_cast<std::size_t>(system.size));
  for (int s = 0; s < system.size; ++s) target[static_cast<std::size_t>(s)] = s;
  for (std::size_t n = 0; n < nuclides; ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      if (!nuclide.sink[c]) continue;
      const auto state = static_cast<std::size_t>((*inputs.state)[n][c]);
      if (IsUrineName(nuclide.compartments[c])) target[state] = window.Sample(n, kUrine);
      if (IsFecesName(nuclide.compartments[c])) target[state] = window.Sample(n, kFeces);
    }
  }
  for (const LinearSystem::Transfer& t : system.transfers) {
    if (t.rate > 0) w.transfers.push_back({t.from, target[static_cast<std::size_t>(t.to)], t.rate});
  }
  for (const LinearSystem::Transfer& g : system.gains) {
    if (g.rate > 0) w.gains.push_back({g.from, target[static_cast<std::size_t>(g.to)], g.rate});
  }
  for (std::size_t n = 0; n < nuclides; ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    const double lambda = nuclide.DecayConstant();
    if (lambda == 0) continue;
    double branching = 0;
    for (const ChainDaughter& daughter : nuclide.daughters) branching += daughter.branching;
    for (int kind = 0; kind < kKinds; ++kind) {
      const int sample = window.Sample(n, kind);
      w.loss[static_cast<std::size_t>(sample)] = lambda * std::max(1 - branching, 0.0);
      for (const ChainDaughter& daughter : nuclide.daughters) {
        if (daughter.branching == 0) continue;
        w.transfers.push_back({sample,
                               window.Sample(static_cast<std::size_t>(daughter.nuclide), kind),
                               daughter.branching * lambda});
      }
    }
  }
  return window;
}

// The transposed system: y' = K^T y. A transfer from i to j at rate r puts r
// in K(j, i) and takes it from K(i, i); transposed, i gains r x y_j (j does
// not lose it) and i's loss keeps the r.
LinearSystem Transposed(const LinearSystem& system) {
  LinearSystem t;
  t.size = system.size;
  t.loss = system.loss;
  for (const LinearSystem::Transfer& transfer : system.transfers) {
    t.loss[static_cast<std::size_t>(transfer.from)] += transfer.rate;
    t.gains.push_back({transfer.to, transfer.from, transfer.rate});
  }
  for (const LinearSystem::Transfer& gain : system.gains) {
    t.gains.push_back({gain.to, gain.from, gain.rate});
  }
  return t;
}

std::vector<double> Extended(std::span<const double> values, int size) {
  std::vector<double> extended(values.begin(), values.end());
  extended.resize(static_cast<std::size_t>(size), 0.0);
  return extended;
}

// A sample state's activity at solution row `row`.
void Take(const ExactSolution& solution, std::size_t row, const Window& window,
          std::span<const double> factor, std::size_t k, ExcretaSampleTable& samples) {
  const std::size_t nuclides = factor.size();
  for (std::size_t n = 0; n < nuclides; ++n) {
    samples.urine[k * nuclides + n] = factor[n] * solution.Amount(row, window.Sample(n, kUrine));
    samples.feces[k * nuclides + n] = factor[n] * solution.Amount(row, window.Sample(n, kFeces));
  }
}

}  // namespace

std::optional<std::string> CollectExcretaSamples(
    const ChainModel& model, const SampleInputs& inputs, std::span<const double> times,
    const std::function<std::span<const double>(std::size_t)>& state_at,
    ExcretaSampleTable& samples) {
  const std::size_t nuclides = model.nuclides.size();
  samples.urine.assign(times.size() * nuclides, 0.0);
  samples.feces.assign(times.size() * nuclides, 0.0);
  if (nuclides == 0 || times.empty()) return std::nullopt;
  const Window window = MakeWindow(model, inputs);
  const int size = window.system.size;
  const int base = window.base;

  // The sources and impulses of the window, which has as many more states.
  std::vector<ConstantSource> sources;
  for (const ConstantSource& source : inputs.sources) {
    sources.push_back({Extended(source.rate, size), source.from_d, source.to_d});
  }
  std::vector<Impulse> impulses;
  for (const Impulse& impulse : inputs.impulses) {
    impulses.push_back({Extended(impulse.amount, size), impulse.at_d});
  }

  // Collections that start at 0: the window system from the model's start.
  std::vector<double> early;
  for (double t : times) {
    if (t <= 1) early.push_back(t);
  }
  if (!early.empty()) {
    const std::vector<double> initial = Extended(inputs.initial, size);
    if (auto error = CheckExactProblem(window.system, initial, sources, impulses, early)) {
      return error;
    }
    const ExactSolution solution =
        SolveExact(window.system, initial, sources, impulses, early);
    for (std::size_t k = 0; k < early.size(); ++k) {
      Take(solution, k, window, inputs.activity_factor, k, samples);
    }
  }
  if (early.size() == times.size()) return std::nullopt;

  // Collections of one day: each sample's row of the window's exponential
  // over a day (y) and its integral (z), from the transposed system.
  const std::vector<double> one_day = {1.0};
  const LinearSystem transposed = Transposed(window.system);
  const ExactPlan transposed_plan(transposed, one_day);
  std::vector<std::vector<double>> y(nuclides * kKinds), z(nuclides * kKinds);
  for (std::size_t n = 0; n < nuclides; ++n) {
    for (int kind = 0; kind < kKinds; ++kind) {
      std::vector<double> unit(static_cast<std::size_t>(size), 0.0);
      unit[static_cast<std::size_t>(window.Sample(n, kind))] = 1;
      if (auto error = transposed_plan.Check(transposed, unit, {}, {})) return error;
      const ExactSolution solution = transposed_plan.Solve(transposed, unit, {}, {});
      const std::size_t at = n * kKinds + static_cast<std::size_t>(kind);
      y[at].assign(solution.amount.begin(), solution.amount.begin() + size);
      z[at].assign(solution.integral.begin(), solution.integral.begin() + size);
    }
  }

  for (std::size_t k = early.size(); k < times.size(); ++k) {
    const double end = times[k];
    const double start = end - 1;
    const std::span<const double> x = state_at(k);
    // A collection is linear in x when nothing starts, stops or arrives
    // within it; an impulse at `start` is already in x, one at `end` adds
    // nothing to the sample.
    bool plain = true;
    for (const Impulse& impulse : inputs.impulses) {
      plain = plain && !(impulse.at_d > start && impulse.at_d < end);
    }
    std::vector<const ConstantSource*> acting;
    for (const ConstantSource& source : inputs.sources) {
      plain = plain && !(source.from_d > start && source.from_d < end) &&
              !(source.to_d > start && source.to_d < end);
      if (source.from_d <= start && start < source.to_d) acting.push_back(&source);
    }
    if (plain) {
      for (std::size_t n = 0; n < nuclides; ++n) {
        for (int kind = 0; kind < kKinds; ++kind) {
          const std::size_t at = n * kKinds + static_cast<std::size_t>(kind);
          double sum = 0;  // every term is >= 0
          for (int j = 0; j < base; ++j) {
            sum += y[at][static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(j)];
          }
          for (const ConstantSource* source : acting) {
            for (int j = 0; j < base; ++j) {
              sum += z[at][static_cast<std::size_t>(j)] * source->rate[static_cast<std::size_t>(j)];
            }
          }
          (kind == kUrine ? samples.urine : samples.feces)[k * nuclides + n] =
              inputs.activity_factor[n] * sum;
        }
      }
      continue;
    }
    // The collection on its own, the intakes shifted to its start.
    std::vector<ConstantSource> shifted_sources;
    for (const ConstantSource& source : sources) {
      if (!(source.to_d > start) || !(source.from_d < end)) continue;
      shifted_sources.push_back(
          {source.rate, std::max(source.from_d - start, 0.0), source.to_d - start});
    }
    std::vector<Impulse> shifted_impulses;
    for (const Impulse& impulse : impulses) {
      if (impulse.at_d > start && impulse.at_d < end) {
        shifted_impulses.push_back({impulse.amount, impulse.at_d - start});
      }
    }
    const std::vector<double> initial = Extended(x, size);
    if (auto error = CheckExactProblem(window.system, initial, shifted_sources, shifted_impulses,
                                       one_day)) {
      return error;
    }
    const ExactSolution solution =
        SolveExact(window.system, initial, shifted_sources, shifted_impulses, one_day);
    Take(solution, 0, window, inputs.activity_factor, k, samples);
  }
  return std::nullopt;
}

}  // namespace zarnel
