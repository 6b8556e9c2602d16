#include "solver/chain_solution.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>

#include "solver/excreta_samples.h"
#include "solver/quantities.h"
#include "solver/units.h"

namespace zarnel {

namespace {

// Solution times: 0, every output time, and the start of each 24-hour
// collection (the output time less a day, or 0).
std::vector<double> SolutionTimes(std::span<const double> output) {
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

// True when no decay of the model makes `n` or is made by it: its states can
// count its activity as given.
bool Standalone(const ChainModel& model, int n) {
  if (!model.nuclides[static_cast<std::size_t>(n)].daughters.empty()) return false;
  for (const ChainNuclide& nuclide : model.nuclides) {
    for (const ChainDaughter& daughter : nuclide.daughters) {
      if (daughter.nuclide == n) return false;
    }
  }
  return true;
}

// The compartments of `nuclide` whose activities a column sums, each with
// weight 1.
Terms Compartments(const ChainNuclide& nuclide, const std::function<bool(int)>& counted) {
  Terms terms;
  for (int c = 0; c < static_cast<int>(nuclide.compartments.size()); ++c) {
    if (counted(c)) terms.push_back({c, 1});
  }
  return terms;
}

// The compartments of `group` that `nuclide` has (in the group's order),
// each with its weight, the sinks left out for `body_only`.
Terms GroupTerms(const ChainNuclide& nuclide, const ChainGroup& group, bool body_only) {
  Terms terms;
  for (std::size_t m = 0; m < group.compartments.size(); ++m) {
    const int c = nuclide.Compartment(group.compartments[m]);
    if (c < 0 || (body_only && nuclide.sink[static_cast<std::size_t>(c)])) continue;
    terms.push_back({c, group.Weight(m)});
  }
  return terms;
}

// The flow into the sinks that `is` names: each transfer into one, the
// donor's activity times the rate.
Terms FlowTerms(const ChainNuclide& nuclide, bool (*is)(std::string_view)) {
  Terms terms;
  for (const ChainTransfer& transfer : nuclide.transfers) {
    const auto to = static_cast<std::size_t>(transfer.to);
    if (nuclide.sink[to] && is(nuclide.compartments[to])) {
      terms.push_back({transfer.from, transfer.rate_per_d});
    }
  }
  return terms;
}

// The columns of one nuclide: each a name and how it is formed from the
// nuclide's activities and transformations, or which of its 24-hour
// samples it is.
struct Column {
  std::string name;
  enum class Kind { Activity, Transformations, UrineSample, FecesSample } kind;
  Terms terms;
};

std::vector<Column> NuclideColumns(const ChainModel& model, const ChainNuclide& nuclide) {
  const std::string prefix = nuclide.name + ":";
  const auto count = static_cast<int>(nuclide.compartments.size());
  auto body = [&](int c) { return !nuclide.sink[static_cast<std::size_t>(c)]; };
  std::vector<Column> columns;
  for (int c = 0; c < count; ++c) {
    columns.push_back({prefix + nuclide.compartments[static_cast<std::size_t>(c)],
                       Column::Kind::Activity,
                       {{c, 1}}});
  }
  for (const ChainGroup& group : model.groups) {
    Terms terms = GroupTerms(nuclide, group, false);
    if (!terms.empty()) {
      columns.push_back({prefix + group.name, Column::Kind::Activity, std::move(terms)});
    }
  }
  // A stable nuclide makes no nuclear transformations: no U columns.
  const bool radioactive = nuclide.DecayConstant() > 0;
  for (int c = 0; c < count && radioactive; ++c) {
    if (body(c)) {
      columns.push_back({prefix + "U:" + nuclide.compartments[static_cast<std::size_t>(c)],
                         Column::Kind::Transformations,
                         {{c, 1}}});
    }
  }
  for (const ChainGroup& group : model.groups) {
    Terms terms = GroupTerms(nuclide, group, true);
    if (radioactive && !terms.empty()) {
      columns.push_back(
          {prefix + "U:" + group.name, Column::Kind::Transformations, std::move(terms)});
    }
  }
  columns.push_back({prefix + std::string(kUrineFlowColumn), Column::Kind::Activity,
                     FlowTerms(nuclide, IsUrineName)});
  columns.push_back({prefix + std::string(kFecesFlowColumn), Column::Kind::Activity,
                     FlowTerms(nuclide, IsFecesName)});
  columns.push_back({prefix + std::string(kUrineSampleColumn), Column::Kind::UrineSample, {}});
  columns.push_back({prefix + std::string(kFecesSampleColumn), Column::Kind::FecesSample, {}});
  columns.push_back(
      {prefix + std::string(kBodyColumn), Column::Kind::Activity, Compartments(nuclide, body)});
  return columns;
}

// The activities or transformations of every compartment of nuclide `n` at
// solution time `i`.
std::vector<double> Values(const ChainStates& states, std::size_t i, std::size_t n,
                           std::size_t count, bool transformations) {
  std::vector<double> values(count);
  for (std::size_t c = 0; c < count; ++c) {
    values[c] = transformations ? states.Transformations(i, n, c) : states.Activity(i, n, c);
  }
  return values;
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
    problem.activity_factor[n] = lambda > 0 && !Standalone(model, n) ? lambda : 1.0;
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

double ChainStates::Activity(std::size_t i, std::size_t n, std::size_t c) const {
  return problem_.activity_factor[n] * solution_.Amount(i, problem_.state[n][c]);
}

double ChainStates::Transformations(std::size_t i, std::size_t n, std::size_t c) const {
  return problem_.activity_factor[n] * solution_.Integral(i, problem_.state[n][c]) * kSecondsPerDay;
}

Result<ChainStates> SolveChainStates(const ChainModel& model, std::span<const double> times) {
  ChainStates states;
  states.problem_ = MakeChainProblem(model);
  const ChainProblem& problem = states.problem_;
  if (auto error = CheckExactProblem(problem.system, problem.initial, problem.sources,
                                     problem.impulses, times)) {
    return InputProblem("", 0, *error);
  }
  states.solution_ =
      SolveExact(problem.system, problem.initial, problem.sources, problem.impulses, times);
  return states;
}

Result<ChainTable> SolveChainModelAt(const ChainModel& model, std::span<const double> times_d) {
  if (HasUnknowns(model)) {
    return InputProblem("", 0, "an intake is left unknown (\"fit\"); only zarnel fit estimates it");
  }
  for (std::size_t k = 0; k < times_d.size(); ++k) {
    if (!std::isfinite(times_d[k]) || !(times_d[k] > 0) ||
        (k > 0 && !(times_d[k] > times_d[k - 1]))) {
      return InputProblem("", 0, "the output times must be finite, after 0 and increasing");
    }
  }
  const std::vector<double> times = SolutionTimes(times_d);
  Result<ChainStates> solved = SolveChainStates(model, times);
  if (!solved) return solved.error();
  const ChainStates& states = *solved;
  // The 24-hour samples, each from the states at the start of its
  // collection.
  const ChainProblem& problem = states.Problem();
  ExcretaSampleTable samples;
  const SampleInputs inputs{&problem.system,  problem.initial, problem.sources,
                            problem.impulses, &problem.state,  problem.activity_factor};
  if (auto error = CollectExcretaSamples(
          model, inputs, times_d,
          [&](std::size_t k) {
            return states.States(IndexOf(times, std::max(times_d[k] - 1, 0.0)));
          },
          samples)) {
    return InputProblem("", 0, *error);
  }
  const std::size_t nuclides = model.nuclides.size();

  ChainTable table;
  table.columns.emplace_back("time_d");
  std::vector<std::vector<Column>> columns;
  for (const ChainNuclide& nuclide : model.nuclides) {
    columns.push_back(NuclideColumns(model, nuclide));
    for (const Column& column : columns.back()) table.columns.push_back(column.name);
  }
  // One row: the values at solution time i, and the samples of output time
  // k (none for the row at 0: its bottles are empty).
  auto row = [&](double t, std::size_t i, std::optional<std::size_t> k) {
    table.values.push_back(t + 0.0);  // no -0 in the results
    for (std::size_t n = 0; n < nuclides; ++n) {
      const std::size_t count = model.nuclides[n].compartments.size();
      const std::vector<double> activity = Values(states, i, n, count, false);
      const std::vector<double> transformations = Values(states, i, n, count, true);
      for (const Column& column : columns[n]) {
        double value = 0;
        switch (column.kind) {
          case Column::Kind::Activity:
            value = Sum(column.terms, activity);
            break;
          case Column::Kind::Transformations:
            value = Sum(column.terms, transformations);
            break;
          case Column::Kind::UrineSample:
            value = k ? samples.urine[*k * nuclides + n] : 0.0;
            break;
          case Column::Kind::FecesSample:
            value = k ? samples.feces[*k * nuclides + n] : 0.0;
            break;
        }
        table.values.push_back(value + 0.0);
      }
    }
  };
  row(0, 0, std::nullopt);
  for (std::size_t k = 0; k < times_d.size(); ++k) row(times_d[k], IndexOf(times, times_d[k]), k);

  for (double x : table.values) {
    if (!std::isfinite(x)) {
      return InputProblem("", 0, "the solution holds a number that is not finite");
    }
  }
  return table;
}

Result<ChainTable> SolveChainModel(const ChainModel& model) {
  return SolveChainModelAt(model, model.times_d);
}

}  // namespace zarnel
