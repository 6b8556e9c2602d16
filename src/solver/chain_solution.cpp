#include "solver/chain_solution.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>

#include "solver/excreta_samples.h"
#include "solver/units.h"

namespace zarnel {

namespace {

// Solution times: 0, every output time, and the start of each 24-hour
// collection (the output time less a day, or 0).
std::vector<double> SolutionTimes(const std::vector<double>& output) {
  std::vector<double> times = {0};
  for (double t : output) {
    times.push_back(t);
    times.push_back(std::max(t - 1, 0.0));
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

std::size_t IndexOf(const std::vector<double>& times, double t) {
  return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
}

}  // namespace

ChainProblem MakeChainProblem(const ChainModel& model) {
  ChainProblem problem;
  const std::size_t nuclides = model.nuclides.size();
  problem.state.resize(nuclides);
  problem.activity_factor.resize(nuclides);
  int size = 0;
  for (int n : ParentsFirstOrder(model)) {
    const ChainNuclide& nuclide = model.nuclides[n];
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c)
      problem.state[n].push_back(size++);
    const double lambda = nuclide.DecayConstant();
    problem.activity_factor[n] = lambda > 0 ? lambda : 1.0;
  }
  LinearSystem& system = problem.system;
  system.size = size;
  system.loss.assign(static_cast<std::size_t>(size), 0.0);
  for (std::size_t n = 0; n < nuclides; ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    const std::vector<int>& state = problem.state[n];
    for (const ChainTransfer& transfer : nuclide.transfers) {
      system.transfers.push_back({state[transfer.from], state[transfer.to], transfer.rate_per_d});
    }
    const double lambda = nuclide.DecayConstant();
    if (lambda == 0) continue;
    double branching = 0;
    for (const ChainDaughter& daughter : nuclide.daughters) branching += daughter.branching;
    // The part of the decays that makes no daughter of this file leaves the
    // system; the reader allows a sum above 1 only by rounding.
    const double loss = lambda * std::max(1 - branching, 0.0);
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      if (nuclide.sink[c]) continue;  // sinks neither decay nor make daughters
      system.loss[state[c]] = loss;
      for (const ChainDaughter& daughter : nuclide.daughters) {
        if (daughter.branching == 0) continue;
        const ChainNuclide& child = model.nuclides[daughter.nuclide];
        const int born = child.BirthCompartment(nuclide.compartments[c]);
        system.transfers.push_back(
            {state[c], problem.state[daughter.nuclide][born], daughter.branching * lambda});
      }
    }
  }

  problem.initial.assign(static_cast<std::size_t>(size), 0.0);
  for (const ChainIntake& intake : model.intakes) {
    const std::vector<int>& state = problem.state[intake.nuclide];
    const double factor = problem.activity_factor[intake.nuclide];
    std::vector<double> amount(static_cast<std::size_t>(size), 0.0);
    for (const ChainIntake::Share& share : intake.into) {
      const double bq = intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d;
      amount[state[share.compartment]] += bq * share.fraction / factor;
    }
    if (intake.kind == IntakeKind::Constant) {
      problem.sources.push_back({std::move(amount), intake.from_d, intake.to_d});
    } else if (intake.at_d == 0) {
      for (int s = 0; s < size; ++s) problem.initial[s] += amount[s];
    } else {
      problem.impulses.push_back({std::move(amount), intake.at_d});
    }
  }
  return problem;
}

std::optional<InputError> SolveChainModel(const ChainModel& model, ChainTable& table) {
  if (HasUnknowns(model)) {
    return InputError{"", 0, "an intake is left unknown (\"fit\"); only zarnel fit estimates it"};
  }
  const ChainProblem problem = MakeChainProblem(model);
  const std::vector<double> times = SolutionTimes(model.times_d);
  if (auto problem_error = CheckExactProblem(problem.system, problem.initial, problem.sources,
                                             problem.impulses, times)) {
    return InputError{"", 0, *problem_error};
  }
  const ExactSolution solution =
      SolveExact(problem.system, problem.initial, problem.sources, problem.impulses, times);

  // The 24-hour samples, each from the states at the start of its
  // collection.
  ExcretaSampleTable samples;
  const SampleInputs inputs{&problem.system,  problem.initial, problem.sources,
                            problem.impulses, &problem.state,  problem.activity_factor};
  if (auto sample_error = CollectExcretaSamples(
          model, inputs, model.times_d,
          [&](std::size_t k) {
            const std::size_t at = IndexOf(times, std::max(model.times_d[k] - 1, 0.0));
            return std::span<const double>(solution.amount)
                .subspan(at * static_cast<std::size_t>(solution.size),
                         static_cast<std::size_t>(solution.size));
          },
          samples)) {
    return InputError{"", 0, *sample_error};
  }

  table = ChainTable{};
  const std::size_t nuclides = model.nuclides.size();
  // Forms one row (solution time i; output time k, or none for the row at
  // 0, whose samples are empty), naming the columns when `names` is given.
  auto row = [&](double t, std::size_t i, std::optional<std::size_t> k,
                 std::vector<std::string>* names) {
    auto emit = [&](const std::string& name, double value) {
      if (names) names->push_back(name);
      table.values.push_back(value + 0.0);  // no -0 in the results
    };
    emit("time_d", t);
    for (std::size_t n = 0; n < nuclides; ++n) {
      const ChainNuclide& nuclide = model.nuclides[n];
      const std::vector<int>& state = problem.state[n];
      const double factor = problem.activity_factor[n];
      const std::string prefix = nuclide.name + ":";
      // A stable nuclide makes no nuclear transformations: no U columns.
      const bool radioactive = nuclide.DecayConstant() > 0;
      auto activity = [&](std::size_t c) { return factor * solution.Amount(i, state[c]); };
      auto transformations = [&](std::size_t c) {
        return factor * solution.Integral(i, state[c]) * kSecondsPerDay;
      };
      const std::size_t count = nuclide.compartments.size();
      for (std::size_t c = 0; c < count; ++c) emit(prefix + nuclide.compartments[c], activity(c));
      // A group's weighted sum over the members the nuclide has (only its
      // body compartments for `body_only`); no column when it has none.
      auto group_sum = [&](const ChainGroup& group, bool body_only,
                           const std::function<double(std::size_t)>& value) {
        double sum = 0;
        bool any = false;
        for (std::size_t m = 0; m < group.compartments.size(); ++m) {
          const int c = nuclide.Compartment(group.compartments[m]);
          if (c < 0 || (body_only && nuclide.sink[c])) continue;
          any = true;
          sum += group.Weight(m) * value(static_cast<std::size_t>(c));
        }
        return any ? std::optional<double>(sum) : std::nullopt;
      };
      for (const ChainGroup& group : model.groups) {
        if (auto sum = group_sum(group, false, activity)) emit(prefix + group.name, *sum);
      }
      if (radioactive) {
        for (std::size_t c = 0; c < count; ++c) {
          if (!nuclide.sink[c]) emit(prefix + "U:" + nuclide.compartments[c], transformations(c));
        }
        for (const ChainGroup& group : model.groups) {
          if (auto sum = group_sum(group, true, transformations)) {
            emit(prefix + "U:" + group.name, *sum);
          }
        }
      }
      auto flow_into = [&](const std::function<bool(std::string_view)>& is) {
        double flow = 0;
        for (const ChainTransfer& transfer : nuclide.transfers) {
          if (nuclide.sink[transfer.to] && is(nuclide.compartments[transfer.to])) {
            flow += transfer.rate_per_d * activity(transfer.from);
          }
        }
        return flow;
      };
      emit(prefix + "urine_per_d", flow_into(IsUrineName));
      emit(prefix + "feces_per_d", flow_into(IsFecesName));
      emit(prefix + "urine_24h", k ? samples.urine[*k * nuclides + n] : 0.0);
      emit(prefix + "feces_24h", k ? samples.feces[*k * nuclides + n] : 0.0);
      double body = 0;
      for (std::size_t c = 0; c < count; ++c) {
        if (!nuclide.sink[c]) body += activity(c);
      }
      emit(prefix + "body", body);
    }
  };
  row(0, 0, std::nullopt, &table.columns);
  for (std::size_t k = 0; k < model.times_d.size(); ++k) {
    row(model.times_d[k], IndexOf(times, model.times_d[k]), k, nullptr);
  }

  for (double x : table.values) {
    if (!std::isfinite(x))
      return InputError{"", 0, "the solution holds a number that is not finite"};
  }
  return std::nullopt;
}

}  // namespace zarnel
