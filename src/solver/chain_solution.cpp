#include "solver/chain_solution.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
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

std::vector<std::string> ChainColumns(const ChainModel& model) {
  std::vector<std::string> names = {"time_d"};
  for (const ChainNuclide& nuclide : model.nuclides) {
    for (const Column& column : NuclideColumns(model, nuclide)) names.push_back(column.name);
  }
  return names;
}

namespace {

// Thrown by the row sink of the exact solver to stop the solve; the reason
// is kept beside it.
struct StopSolving {};

// The 24-hour samples of the output times [first, end).
struct SampleChunk {
  std::size_t first = 0;
  std::size_t end = 0;
  ExcretaSampleTable samples;
};

// Where a 24-hour sample goes in a row: the column, the nuclide, and
// whether it is the urine's.
struct SampleColumn {
  std::size_t position = 0;
  std::size_t nuclide = 0;
  bool urine = true;
};

}  // namespace

Status SolveChainModelRows(const ChainModel& model, std::span<const double> times_d,
                           const ChainRowSink& sink) {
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
  const ChainProblem problem = MakeChainProblem(model);
  if (auto error = CheckExactProblem(problem.system, problem.initial, problem.sources,
                                     problem.impulses, times)) {
    return InputProblem("", 0, *error);
  }
  const std::size_t nuclides = model.nuclides.size();
  const std::size_t outputs = times_d.size();
  std::vector<std::vector<Column>> columns;
  std::vector<SampleColumn> sample_columns;
  std::size_t width = 1;
  for (std::size_t n = 0; n < nuclides; ++n) {
    columns.push_back(NuclideColumns(model, model.nuclides[n]));
    for (const Column& column : columns.back()) {
      if (column.kind == Column::Kind::UrineSample || column.kind == Column::Kind::FecesSample) {
        sample_columns.push_back({width, n, column.kind == Column::Kind::UrineSample});
      }
      ++width;
    }
  }
  const SampleInputs inputs{&problem.system,  problem.initial, problem.sources,
                            problem.impulses, &problem.state,  problem.activity_factor};

  // The rows go out in order. An output time's row waits (in `waiting`)
  // until the samples of its chunk are known; a chunk's samples are worked
  // out as soon as the states at the starts of all its collections have
  // come, and wait (in `chunks`) until the rows of their output times come.
  Status failure;
  auto stop = [&](Status status) {
    failure = std::move(status);
    throw StopSolving{};
  };
  std::size_t next_start = 0;   // the output time whose collection's start comes next
  std::size_t chunk_first = 0;  // the first output time of the chunk being gathered
  std::vector<std::vector<double>> start_states;  // distinct states at the chunk's starts
  std::vector<std::size_t> start_of;              // per output time of the chunk: its state
  bool start_is_current = false;                  // start_states.back() is this row's
  std::deque<SampleChunk> chunks;
  std::size_t next_row = 0;   // the output time whose row comes next
  std::size_t next_emit = 0;  // the output time whose row goes out next
  std::vector<double> waiting;
  std::vector<double> activity;
  std::vector<double> transformations;

  // The rows that can go out now, in order.
  auto flush = [&] {
    std::size_t sent = 0;
    while (next_emit < next_row && !chunks.empty() && chunks.front().first <= next_emit) {
      const SampleChunk& chunk = chunks.front();
      const std::span<double> row = std::span<double>(waiting).subspan(sent * width, width);
      const std::size_t k = next_emit - chunk.first;
      for (const SampleColumn& sample : sample_columns) {
        const std::vector<double>& kind = sample.urine ? chunk.samples.urine : chunk.samples.feces;
        row[sample.position] = kind[k * nuclides + sample.nuclide] + 0.0;
      }
      for (double x : row) {
        if (!std::isfinite(x)) {
          stop(InputProblem("", 0, "the solution holds a number that is not finite"));
        }
      }
      if (Status sent_on = sink(row); !sent_on) stop(std::move(sent_on));
      ++sent;
      if (++next_emit == chunk.end) chunks.pop_front();
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(sent * width));
  };
  // The row at `t` from the states of the solver's row, the samples left 0.
  auto fill = [&](double t, const ExactRow& solved, std::span<double> row) {
    std::size_t p = 0;
    row[p++] = t + 0.0;  // no -0 in the results
    for (std::size_t n = 0; n < nuclides; ++n) {
      const std::size_t count = model.nuclides[n].compartments.size();
      const double factor = problem.activity_factor[n];
      activity.resize(count);
      transformations.resize(count);
      for (std::size_t c = 0; c < count; ++c) {
        const auto state = static_cast<std::size_t>(problem.state[n][c]);
        activity[c] = factor * solved.amount[state];
        transformations[c] = factor * solved.integral[state] * kSecondsPerDay;
      }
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
          case Column::Kind::FecesSample:
            break;
        }
        row[p++] = value + 0.0;
      }
    }
  };
  // Works out the samples of the chunk gathered so far and sends on the
  // rows that were waiting for them.
  auto close_chunk = [&] {
    SampleChunk chunk{chunk_first, next_start, {}};
    if (auto error = CollectExcretaSamples(
            model, inputs, times_d.subspan(chunk_first, next_start - chunk_first),
            [&](std::size_t k) { return std::span<const double>(start_states[start_of[k]]); },
            chunk.samples)) {
      stop(InputProblem("", 0, *error));
    }
    chunks.push_back(std::move(chunk));
    chunk_first = next_start;
    start_states.clear();
    start_of.clear();
    start_is_current = false;
    flush();
  };
  const ExactRowSink take = [&](const ExactRow& solved) {
    // The states at the start of collections: those of one chunk are kept
    // until the chunk is whole, then its samples are worked out together.
    // The last chunk (the only one for at most kSampleChunk output times)
    // waits until the solve is done: its levels are freed by then, and
    // the samples' own do not come on top of them.
    start_is_current = false;
    while (next_start < outputs && solved.time_d == std::max(times_d[next_start] - 1, 0.0)) {
      if (!start_is_current) {
        start_states.emplace_back(solved.amount.begin(), solved.amount.end());
        start_is_current = true;
      }
      start_of.push_back(start_states.size() - 1);
      ++next_start;
      if (next_start - chunk_first == kSampleChunk && next_start < outputs) close_chunk();
    }
    if (solved.index == 0) {
      // The row at 0: its bottles are empty.
      std::vector<double> row(width, 0.0);
      fill(0, solved, row);
      for (double x : row) {
        if (!std::isfinite(x)) {
          stop(InputProblem("", 0, "the solution holds a number that is not finite"));
        }
      }
      if (Status sent_on = sink(row); !sent_on) stop(std::move(sent_on));
    } else if (next_row < outputs && solved.time_d == times_d[next_row]) {
      waiting.resize(waiting.size() + width, 0.0);
      fill(times_d[next_row], solved, std::span<double>(waiting).last(width));
      ++next_row;
      flush();
    }
  };
  try {
    SolveExact(problem.system, problem.initial, problem.sources, problem.impulses, times, take);
    if (chunk_first < next_start) close_chunk();
  } catch (const StopSolving&) {
    return failure;
  }
  if (next_emit != outputs) {
    return InputProblem("", 0, "the solver did not reach every output time");
  }
  return {};
}

Result<ChainTable> SolveChainModelAt(const ChainModel& model, std::span<const double> times_d) {
  ChainTable table;
  table.columns = ChainColumns(model);
  table.values.reserve((times_d.size() + 1) * table.columns.size());
  Status solved = SolveChainModelRows(model, times_d, [&](std::span<const double> row) -> Status {
    table.values.insert(table.values.end(), row.begin(), row.end());
    return {};
  });
  if (!solved) return solved.error();
  return table;
}

Result<ChainTable> SolveChainModel(const ChainModel& model) {
  return SolveChainModelAt(model, model.times_d);
}

}  // namespace zarnel
