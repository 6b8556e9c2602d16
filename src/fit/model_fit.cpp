#include "fit/model_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/unit_response.h"
#include "model/input_limits.h"
#include "text/csv.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// The fitted curves: evenly spaced times, and logarithmically spaced ones
// from this long after the earliest intake, so many per decade.
constexpr int kEvenCurveTimes = 1000;
constexpr double kFirstLogTime = 0.01;  // days
constexpr int kLogTimesPerDecade = 50;
// The curves run on past the last measurement by this fraction of their span.
constexpr double kCurveOverrun = 0.05;

std::string IntakePath(std::size_t intake) { return "intake[" + std::to_string(intake) + "]"; }

// The start of an intake as the model gives it (an unknown time: its window's start).
double GivenStart(const ChainIntake& intake) {
  if (intake.kind == IntakeKind::Constant) return intake.from_d;
  return intake.fit_time ? intake.earliest_d : intake.at_d;
}

// The value of each measurement's quantity (its column in `column`) in
// rows first_row.. of `table`, one row per measurement.
std::vector<double> MeasuredColumns(const ResponseTable& table,
                                    const std::vector<std::size_t>& column,
                                    std::size_t first_row = 0) {
  std::vector<double> values;
  for (std::size_t i = 0; i < column.size(); ++i)
    values.push_back(table.At(first_row + i, column[i]));
  return values;
}

// The refusal of a quantity that is no column of the results.
Error UnknownQuantity(const Measurement& m, const std::vector<std::string>& columns,
                      std::string_view model_file, std::string_view data_file) {
  std::string hint;
  for (const std::string& column : columns) {
    if (column != "time_d" && LowerCase(column) == LowerCase(m.quantity)) {
      hint = " (did you mean \"" + column + "\"?)";
      break;
    }
  }
  if (hint.empty()) {
    std::string some;
    int shown = 0;
    for (const std::string& column : columns) {
      const std::size_t colon = column.find(':');
      if (colon == std::string::npos) continue;
      const std::string part = column.substr(colon + 1);
      if (part != "body" && part != "urine_24h" && part != "feces_24h") continue;
      some += (some.empty() ? "" : ", ") + column;
      if (++shown == 6) break;
    }
    hint = " (a column that zarnel solve writes, such as " + some + ")";
  }
  return InputProblem(std::string(data_file), m.line,
                      "quantity: no column \"" + m.quantity + "\" in the results of " +
                          std::string(model_file) + hint);
}

}  // namespace

std::optional<bool> ModelFit::Accepted() const {
  if (!test.p_value) return std::nullopt;
  return *test.p_value >= kAcceptedP;
}

Result<ModelFit> FitModel(const ChainModel& model, std::span<const Measurement> data,
                          std::string_view model_file, std::string_view data_file) {
  const std::string model_name(model_file);
  const std::string data_name(data_file);
  ModelFit fit;
  std::vector<std::size_t> unknown;
  for (std::size_t j = 0; j < model.intakes.size(); ++j) {
    if (model.intakes[j].fit_amount) unknown.push_back(j);
    if (model.intakes[j].fit_time) fit.timed = j;
  }
  if (unknown.empty()) {
    return InputProblem(model_name, 0,
                        "no intake to fit: give the intake to estimate amount = \"fit\" (acute) "
                        "or rate_per_d = \"fit\" (constant)");
  }

  // Every quantity a column of the results; every time after an intake.
  Result<std::vector<std::string>> columns = ResultColumns(model);
  if (!columns)
    return InputProblem(model_name, 0, "cannot solve the model: " + columns.error().message);
  double earliest = std::numeric_limits<double>::infinity();
  for (const ChainIntake& intake : model.intakes) earliest = std::min(earliest, GivenStart(intake));
  std::vector<std::size_t> column;
  for (const Measurement& m : data) {
    const auto at = std::find(columns->begin(), columns->end(), m.quantity);
    if (m.quantity == "time_d" || at == columns->end()) {
      return UnknownQuantity(m, *columns, model_file, data_file);
    }
    column.push_back(static_cast<std::size_t>(at - columns->begin()));
    if (!(m.time_d <= kMaxModelValue)) {
      return InputProblem(data_name, m.line,
                          "time_d: " + CsvNumber(m.time_d) + " d is beyond the model's reach (" +
                              CsvNumber(kMaxModelValue) + " d at most)");
    }
    if (!(m.time_d > earliest)) {
      return InputProblem(data_name, m.line,
                          "time_d: " + CsvNumber(m.time_d) +
                              " d is not after the earliest intake of the model (" +
                              CsvNumber(earliest) + " d): the model predicts nothing there");
    }
  }

  LinearFitProblem problem;
  for (const Measurement& m : data) {
    problem.observations.push_back({m.value, CombinedLogSf(m.sf, m.counting_sd), m.below_limit});
  }
  problem.known.assign(data.size(), 0.0);
  int timed_index = -1;
  for (std::size_t j = 0; j < model.intakes.size(); ++j) {
    const ChainIntake& intake = model.intakes[j];
    const bool is_unknown = intake.fit_amount;
    if (fit.timed == j) {
      timed_index = static_cast<int>(problem.unit.size());
      problem.unit.emplace_back(data.size(), 0.0);  // from the trial times
      continue;
    }
    std::vector<double> after;
    for (const Measurement& m : data) after.push_back(m.time_d - GivenStart(intake));
    Result<ResponseTable> table = UnitResponses(model, j, after);
    ++fit.solves;
    if (!table)
      return InputProblem(model_name, 0, "cannot solve the model: " + table.error().message);
    std::vector<double> response = MeasuredColumns(*table, column);
    if (is_unknown) {
      if (std::none_of(response.begin(), response.end(), [](double v) { return v > 0; })) {
        return InputProblem(model_name, intake.line,
                            IntakePath(j) +
                                ": no measurement depends on this intake (it comes after them, "
                                "or none measures what it reaches)");
      }
      problem.unit.push_back(std::move(response));
    } else {
      const double amount =
          intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d;
      for (std::size_t i = 0; i < data.size(); ++i) problem.known[i] += amount * response[i];
    }
  }

  // A detected value that no intake can predict (with a known time).
  if (!fit.timed) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i].below_limit || problem.known[i] > 0) continue;
      bool reached = false;
      for (const std::vector<double>& unit : problem.unit) reached = reached || unit[i] > 0;
      if (!reached) {
        return InputProblem(data_name, data[i].line,
                            "value: the model predicts no " + data[i].quantity + " at " +
                                CsvNumber(data[i].time_d) +
                                " d from any intake, yet a value was detected");
      }
    }
  }

  std::vector<Range> ranges;
  IntakeEstimate best;
  LinearFitProblem at_best;
  if (!fit.timed) {
    best = MaximiseLikelihood(problem);
    for (std::size_t k = 0; k < unknown.size(); ++k) {
      Result<Range> range = ProfileRange(problem, best, static_cast<int>(k));
      if (!range) {
        return InputProblem(model_name, model.intakes[unknown[k]].line,
                            IntakePath(unknown[k]) + ": " + range.error().message);
      }
      ranges.push_back(*range);
    }
    at_best = problem;
  } else {
    const std::size_t timed = *fit.timed;
    // The responses at trial times: every measurement after every trial
    // time, in one solution per batch.
    const TrialResponses responses =
        [&](const std::vector<double>& taus) -> Result<std::vector<std::vector<double>>> {
      std::vector<double> after;
      for (double tau : taus) {
        for (const Measurement& m : data) after.push_back(m.time_d - tau);
      }
      Result<ResponseTable> table = UnitResponses(model, timed, after);
      ++fit.solves;
      if (!table) return tl::unexpected(table.error());
      std::vector<std::vector<double>> units;
      for (std::size_t k = 0; k < taus.size(); ++k)
        units.push_back(MeasuredColumns(*table, column, k * data.size()));
      return units;
    };
    const ChainIntake& intake = model.intakes[timed];
    Result<TimedFit> timed_fit =
        FitWithUnknownTime(problem, timed_index, intake.earliest_d, intake.latest_d, responses);
    if (!timed_fit) {
      return InputProblem(model_name, intake.line,
                          IntakePath(timed) + ": " + timed_fit.error().message);
    }
    best = timed_fit->best;
    ranges = timed_fit->ranges;
    at_best = timed_fit->at_best;
    fit.time_d = timed_fit->time_d;
    fit.time_range = timed_fit->time_range;
    fit.trial_times = timed_fit->trial_times;
  }

  for (std::size_t k = 0; k < unknown.size(); ++k)
    fit.intakes.push_back({unknown[k], best.intakes[k], ranges[k]});
  fit.neg_log_likelihood = best.neg_log_likelihood;
  fit.observations = problem.observations;
  fit.predictions = Predictions(at_best, best.intakes);
  fit.fitted_parameters = static_cast<int>(unknown.size()) + (fit.timed ? 1 : 0);
  fit.test = TestFit(fit.observations, fit.predictions, fit.fitted_parameters);
  return fit;
}

double IntakeStart(const ChainModel& model, const ModelFit& fit, std::size_t intake) {
  if (fit.timed == intake) return fit.time_d;
  return GivenStart(model.intakes[intake]);
}

std::vector<double> CurveTimes(const ChainModel& model, const ModelFit& fit,
                               std::span<const Measurement> data) {
  double start = std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < model.intakes.size(); ++j)
    start = std::min(start, IntakeStart(model, fit, j));
  double last = start;
  for (const Measurement& m : data) last = std::max(last, m.time_d);
  const double end = last + kCurveOverrun * (last - start);
  std::vector<double> times;
  for (int k = 0; k <= kEvenCurveTimes; ++k)
    times.push_back(start + (end - start) * k / kEvenCurveTimes);
  for (int k = 0;; ++k) {
    const double after =
        kFirstLogTime * std::pow(10.0, static_cast<double>(k) / kLogTimesPerDecade);
    if (start + after >= end) break;
    times.push_back(start + after);
  }
  for (const Measurement& m : data) times.push_back(m.time_d);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

Result<std::vector<std::vector<double>>> FittedCurves(const ChainModel& model, const ModelFit& fit,
                                                      const std::vector<std::string>& quantities,
                                                      std::span<const double> times_d) {
  std::vector<std::vector<double>> curves(quantities.size(),
                                          std::vector<double>(times_d.size(), 0.0));
  for (std::size_t j = 0; j < model.intakes.size(); ++j) {
    const ChainIntake& intake = model.intakes[j];
    double amount = intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d;
    for (const FittedIntake& f : fit.intakes) {
      if (f.intake == j) amount = f.estimate;
    }
    if (amount == 0) continue;
    const double start = IntakeStart(model, fit, j);
    std::vector<double> after;
    for (double t : times_d) after.push_back(t - start);
    Result<ResponseTable> table = UnitResponses(model, j, after);
    if (!table) return tl::unexpected(table.error());
    for (std::size_t q = 0; q < quantities.size(); ++q) {
      const int column = table->Column(quantities[q]);
      if (column < 0) return InputProblem("", 0, "no column " + quantities[q]);
      for (std::size_t k = 0; k < times_d.size(); ++k)
        curves[q][k] += amount * table->At(k, static_cast<std::size_t>(column));
    }
  }
  return curves;
}

FittedModel WithEstimates(const ChainModel& model, const ModelFit& fit) {
  FittedModel fitted{model, 0};
  for (const FittedIntake& f : fit.intakes) {
    ChainIntake& intake = fitted.model.intakes[f.intake];
    if (intake.kind == IntakeKind::Acute) {
      intake.amount_bq = f.estimate;
    } else {
      intake.rate_bq_per_d = f.estimate;
    }
    intake.fit_amount = false;
  }
  if (fit.timed) {
    ChainIntake& intake = fitted.model.intakes[*fit.timed];
    intake.fit_time = false;
    intake.earliest_d = intake.latest_d = 0;
    intake.at_d = fit.time_d;
    if (fit.time_d < 0) fitted.shift_d = -fit.time_d;
  }
  if (fitted.shift_d > 0) {
    for (std::size_t j = 0; j < fitted.model.intakes.size(); ++j) {
      ChainIntake& intake = fitted.model.intakes[j];
      if (j == *fit.timed) {
        intake.at_d = 0;
      } else if (intake.kind == IntakeKind::Acute) {
        intake.at_d += fitted.shift_d;
      } else {
        intake.from_d += fitted.shift_d;
        intake.to_d += fitted.shift_d;
      }
    }
    // Output times that rounding would merge are kept once.
    std::vector<double> times;
    for (double t : fitted.model.times_d) {
      const double moved = t + fitted.shift_d;
      if (times.empty() || moved > times.back()) times.push_back(moved);
    }
    fitted.model.times_d = std::move(times);
  }
  return fitted;
}

}  // namespace zarnel
