#include "solver/excreta_samples.h"

#include <algorithm>
#include <cmath>
#include <map>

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

std::vector<double> Extended(std::span<const double> values, int size) {
  std::vector<double> extended(values.begin(), values.end());
  extended.resize(static_cast<std::size_t>(size), 0.0);
  return extended;
}

// The samples of output time k from the window's states.
void Take(std::span<const double> states, const Window& window, std::span<const double> factor,
          std::size_t k, ExcretaSampleTable& samples) {
  const std::size_t nuclides = factor.size();
  for (std::size_t n = 0; n < nuclides; ++n) {
    samples.urine[k * nuclides + n] =
        factor[n] * states[static_cast<std::size_t>(window.Sample(n, kUrine))];
    samples.feces[k * nuclides + n] =
        factor[n] * states[static_cast<std::size_t>(window.Sample(n, kFeces))];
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

  // The sources and impulses of the window, which has as many more states.
  std::vector<ConstantSource> sources;
  for (const ConstantSource& source : inputs.sources) {
    sources.push_back({Extended(source.rate, size), source.from_d, source.to_d});
  }
  std::vector<Impulse> impulses;
  for (const Impulse& impulse : inputs.impulses) {
    impulses.push_back({Extended(impulse.amount, size), impulse.at_d});
  }

  // The collections that nothing starts, stops or falls into are moved
  // together, those with the same constant intakes acting throughout in one
  // batch; the others each on its own.
  std::map<std::vector<bool>, std::vector<std::size_t>> batches;
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double end = times[k];
    const double start = std::max(end - 1, 0.0);
    const double span = end > 1 ? 1.0 : end;
    // An impulse at `start` is already in the states there, one at `end`
    // adds nothing to the sample.
    bool plain = true;
    for (const Impulse& impulse : inputs.impulses) {
      plain = plain && !(impulse.at_d > start && impulse.at_d < end);
    }
    std::vector<bool> acting;
    for (const ConstantSource& source : inputs.sources) {
      plain = plain && !(source.from_d > start && source.from_d < end) &&
              !(source.to_d > start && source.to_d < end);
      acting.push_back(source.from_d <= start && start < source.to_d);
    }
    if (plain) {
      batches[acting].push_back(k);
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
    const std::vector<double> initial = Extended(state_at(k), size);
    const double spans[] = {span};
    if (auto error =
            CheckExactProblem(window.system, initial, shifted_sources, shifted_impulses, spans)) {
      return error;
    }
    const ExactSolution solution =
        SolveExact(window.system, initial, shifted_sources, shifted_impulses, spans);
    Take(solution.amount, window, inputs.activity_factor, k, samples);
  }
  for (const auto& [acting, members] : batches) {
    std::vector<ConstantSource> acting_sources;
    for (std::size_t s = 0; s < sources.size(); ++s) {
      if (acting[s]) acting_sources.push_back(sources[s]);
    }
    std::vector<std::vector<double>> starts;
    std::vector<double> spans;
    starts.reserve(members.size());
    for (std::size_t k : members) {
      starts.push_back(Extended(state_at(k), size));
      spans.push_back(times[k] > 1 ? 1.0 : times[k]);
    }
    std::vector<std::vector<double>> ends;
    if (auto error = MoveExact(window.system, starts, spans, acting_sources, ends)) return error;
    for (std::size_t j = 0; j < members.size(); ++j) {
      Take(ends[j], window, inputs.activity_factor, members[j], samples);
    }
  }
  return std::nullopt;
}

}  // namespace zarnel
