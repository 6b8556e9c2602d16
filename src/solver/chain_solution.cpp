#include "solver/chain_solution.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

  table = ChainTable{};
  // Forms one row (solution times i and i_before for the 24-hour window),
  // naming the columns when `names` is given.
  auto row = [&](double t, std::size_t i, std::size_t i_before, std::vector<std::string>* names) {
    auto emit = [&](const std::string& name, double value) {
      if (names) names->push_back(name);
      table.values.push_back(value + 0.0);  // no -0 in the results
    };
    emit("time_d", t);
    for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
      const ChainNuclide& nuclide = model.nuclides[n];
      const std::vector<int>& state = problem.state[n];
      const double factor = problem.activity_factor[n];
      const std::string prefix = nuclide.name + ":";
      auto activity = [&](std::size_t at, std::size_t c) {
        return factor * solution.Amount(at, state[c]);
      };
      auto transformations = [&](std::size_t c) {
        return factor * solution.Integral(i, state[c]) * kSecondsPerDay;
      };
      const std::size_t count = nuclide.compartments.size();
      for (std::size_t c = 0; c < count; ++c)
        emit(prefix + nuclide.compartments[c], activity(i, c));
      for (const ChainGroup& group : model.groups) {
        double sum = 0;
        bool any = false;
        for (const std::string& member : group.compartments) {
          const int c = nuclide.Compartment(member);
          if (c < 0) continue;
          any = true;
          sum += activity(i, c);
        }
        if (any) emit(prefix + group.name, sum);
      }
      for (std::size_t c = 0; c < count; ++c) {
        if (!nuclide.sink[c]) emit(prefix + "U:" + nuclide.compartments[c], transformations(c));
      }
      for (const ChainGroup& group : model.groups) {
        double sum = 0;
        bool any = false;
        for (const std::string& member : group.compartments) {
          const int c = nuclide.Compartment(member);
          if (c < 0 || nuclide.sink[c]) continue;
          any = true;
          sum += transformations(c);
        }
        if (any) emit(prefix + "U:" + group.name, sum);
      }
      auto flow_into = [&](const std::function<bool(std::string_view)>& is) {
        double flow = 0;
        for (const ChainTransfer& transfer : nuclide.transfers) {
          if (nuclide.sink[transfer.to] && is(nuclide.compartments[transfer.to])) {
            flow += transfer.rate_per_d * activity(i, transfer.from);
          }
        }
        return flow;
      };
      // The sinks only grow; a difference below 0 can only be rounding.
      auto collected = [&](const std::function<bool(std::string_view)>& is) {
        double now = 0, before = 0;
        for (std::size_t c = 0; c < count; ++c) {
          if (!nuclide.sink[c] || !is(nuclide.compartments[c])) continue;
          now += activity(i, c);
          before += activity(i_before, c);
        }
        return std::max(now - before, 0.0);
      };
      emit(prefix + "urine_per_d", flow_into(IsUrineName));
      emit(prefix + "feces_per_d", flow_into(IsFecesName));
      emit(prefix + "urine_24h", collected(IsUrineName));
      emit(prefix + "feces_24h", collected(IsFecesName));
      double body = 0;
      for (std::size_t c = 0; c < count; ++c) {
        if (!nuclide.sink[c]) body += activity(i, c);
      }
      emit(prefix + "body", body);
    }
  };
  row(0, 0, 0, &table.columns);
  for (double t : model.times_d)
    row(t, IndexOf(times, t), IndexOf(times, std::max(t - 1, 0.0)), nullptr);

  for (double x : table.values) {
    if (!std::isfinite(x))
      return InputError{"", 0, "the solution holds a number that is not finite"};
  }
  return std::nullopt;
}

}  // namespace zarnel
