#include "fit/intake_fit.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlopt.hpp>
#include <numeric>
#include <utility>

namespace zarnel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The estimated ln I_j stay within this many nepers of their starting
// scale (26 decades each way); an estimate at the lower end is no intake.
constexpr double kLogSpan = 60;
// NLopt stops when a step changes no ln I_j by more than this.
constexpr double kLogTolerance = 1e-12;
constexpr int kMaxEvaluations = 5000;
// A change of -ln L this small (relative) is rounding.
constexpr double kNegligibleChange = 1e-12;
// The profile roots: bits of ln I agreed on, iterations allowed.
constexpr int kRootBits = 44;
constexpr std::uintmax_t kRootIterations = 200;
constexpr int kBisections = 60;
// The upper end of a range is looked for this many nepers above the estimate.
constexpr double kRangeSearch = 100;

// Unknown time: trial times of the first scan of the window; trial times
// per bracket in each later round; the estimate and the ends of its range
// are narrowed to these fractions of the window's width; trial times spread
// over the range for the intakes' profiles when fewer than that lie in it.
constexpr int kScanTimes = 33;
constexpr int kRefineTimes = 8;
constexpr int kCrossingTimes = 6;
constexpr double kTimeTolerance = 1e-6;
constexpr double kCrossingTolerance = 1e-5;
constexpr int kSpreadTimes = 12;
constexpr int kMaxRounds = 40;
// The ends of the intakes' ranges: trial times added around each end per
// round, until no end moves by more than this fraction.
constexpr int kRangeTimes = 4;
constexpr double kRangeTolerance = 1e-7;

// The contribution of the intakes that are not estimated: the known part
// and a fixed intake.
std::vector<double> FixedPart(const LinearFitProblem& problem,
                              const std::optional<std::pair<int, double>>& fixed) {
  std::vector<double> base = problem.known;
  if (base.empty()) base.assign(problem.observations.size(), 0.0);
  if (fixed) {
    const std::vector<double>& unit = problem.unit[static_cast<std::size_t>(fixed->first)];
    for (std::size_t i = 0; i < base.size(); ++i) base[i] += fixed->second * unit[i];
  }
  return base;
}

bool AnyPositive(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return v > 0; });
}

// A starting value of ln I_j: what the detected values that depend on it
// say when it alone explains what the fixed part leaves (weighted by
// 1 / (ln SF)^2), else what they say alone, else just below the limits of
// the results below them.
double StartingLog(const LinearFitProblem& problem, const std::vector<double>& base, int j) {
  const std::vector<double>& unit = problem.unit[static_cast<std::size_t>(j)];
  double left_sum = 0, left_weight = 0, all_sum = 0, all_weight = 0;
  double limit = kInfinity;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    if (!(unit[i] > 0)) continue;
    const Observation& o = problem.observations[i];
    const double w = 1 / (o.log_sf * o.log_sf);
    if (o.below_limit) {
      limit = std::min(limit, std::log(o.value / unit[i]) - 2 * o.log_sf);
      continue;
    }
    all_sum += w * std::log(o.value / unit[i]);
    all_weight += w;
    const double left = o.value - base[i];
    if (left > 0) {
      left_sum += w * std::log(left / unit[i]);
      left_weight += w;
    }
  }
  if (left_weight > 0) return left_sum / left_weight;
  if (all_weight > 0) return all_sum / all_weight;
  return std::isfinite(limit) ? limit : 0.0;
}

// -ln L and its gradient by the x_k, where intake free[k] = exp(start[k] + x[k]).
struct Objective {
  const LinearFitProblem* problem;
  const std::vector<double>* base;
  const std::vector<int>* free;
  const std::vector<double>* start;
  std::vector<double> predictions;
  std::vector<double> amounts;

  double operator()(const std::vector<double>& x, std::vector<double>& gradient) {
    const std::size_t n = problem->observations.size();
    predictions = *base;
    amounts.resize(free->size());
    for (std::size_t k = 0; k < free->size(); ++k) {
      amounts[k] = std::exp((*start)[k] + x[k]);
      const std::vector<double>& unit = problem->unit[static_cast<std::size_t>((*free)[k])];
      for (std::size_t i = 0; i < n; ++i) predictions[i] += amounts[k] * unit[i];
    }
    if (!gradient.empty()) std::fill(gradient.begin(), gradient.end(), 0.0);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const LikelihoodTerm term = ObservationTerm(problem->observations[i], predictions[i]);
      sum += term.neg_log_likelihood;
      if (gradient.empty() || term.slope == 0) continue;
      for (std::size_t k = 0; k < free->size(); ++k) {
        const double share =
            amounts[k] * problem->unit[static_cast<std::size_t>((*free)[k])][i] / predictions[i];
        gradient[k] += term.slope * share;
      }
    }
    return sum;
  }
};

double ObjectiveThunk(const std::vector<double>& x, std::vector<double>& gradient, void* data) {
  return (*static_cast<Objective*>(data))(x, gradient);
}

// Minimises the objective from `x` with NLopt (L-BFGS within the bounds);
// `x` ends at the best point found.
double Minimise(Objective& objective, std::vector<double>& x) {
  const auto n = static_cast<unsigned>(x.size());
  nlopt::opt optimiser(nlopt::LD_LBFGS, n);
  optimiser.set_lower_bounds(std::vector<double>(n, -kLogSpan));
  optimiser.set_upper_bounds(std::vector<double>(n, kLogSpan));
  optimiser.set_min_objective(&ObjectiveThunk, &objective);
  optimiser.set_xtol_abs(kLogTolerance);
  optimiser.set_maxeval(kMaxEvaluations);
  double value = kInfinity;
  try {
    optimiser.optimize(x, value);
  } catch (const nlopt::roundoff_limited&) {
    // The point reached is as good as rounding allows.
  } catch (const std::runtime_error&) {
    // NLopt gave up; the best point it reached stands, checked below.
  }
  std::vector<double> none;
  return objective(x, none);
}

// The profile of a parameter at ln I = u, as a function; the root finder
// wants it finite.
using Profile = std::function<double(double u)>;

double Finite(double v) { return std::isfinite(v) ? v : std::numeric_limits<double>::max() / 4; }

// Where profile(u) crosses `level` between a (below) and b (above).
double Crossing(const Profile& profile, double level, double a, double fa, double b, double fb) {
  auto f = [&](double u) { return Finite(profile(u) - level); };
  try {
    std::uintmax_t iterations = kRootIterations;
    const auto [lo, hi] = boost::math::tools::toms748_solve(
        f, std::min(a, b), std::max(a, b), a < b ? fa : fb, a < b ? fb : fa,
        boost::math::tools::eps_tolerance<double>(kRootBits), iterations);
    return 0.5 * (lo + hi);
  } catch (const std::exception&) {
    // The root finder gave up (a profile that is not quite continuous):
    // bisection keeps the bracket.
    for (int k = 0; k < kBisections; ++k) {
      const double m = 0.5 * (a + b);
      if (f(m) > 0) {
        b = m;
      } else {
        a = m;
      }
    }
    return 0.5 * (a + b);
  }
}

// The 95 % range of a profile whose minimum `minimum` lies at u = `center`.
Result<Range> RangeOfProfile(const Profile& profile, double minimum, double center) {
  const double level = minimum + ProfileRise95();
  Range range;
  // Upward, in steps that double, until the profile is above the level.
  double a = center, fa = Finite(profile(center) - level);
  for (double step = 0.25;; step *= 2) {
    const double b = a + step;
    if (b - center > kRangeSearch) {
      return InputProblem("", 0, "the data put no upper bound on the intake");
    }
    const double fb = Finite(profile(b) - level);
    if (fb > 0) {
      range.high = std::exp(Crossing(profile, level, a, fa, b, fb));
      break;
    }
    a = b, fa = fb;
  }
  // Downward likewise; a profile that stays below the level down to almost
  // no intake leaves the range open to 0.
  a = center, fa = Finite(profile(center) - level);
  for (double step = 0.25;; step *= 2) {
    const double b = a - step;
    if (center - b > kLogSpan) {
      range.low = 0;
      break;
    }
    const double fb = Finite(profile(b) - level);
    if (fb > 0) {
      range.low = std::exp(Crossing(profile, level, a, fa, b, fb));
      break;
    }
    a = b, fa = fb;
  }
  return range;
}

}  // namespace

std::vector<double> Predictions(const LinearFitProblem& problem,
                                const std::vector<double>& intakes) {
  std::vector<double> predictions = problem.known;
  if (predictions.empty()) predictions.assign(problem.observations.size(), 0.0);
  for (std::size_t j = 0; j < intakes.size(); ++j) {
    for (std::size_t i = 0; i < predictions.size(); ++i)
      predictions[i] += intakes[j] * problem.unit[j][i];
  }
  return predictions;
}

std::optional<ClosedFormEstimate> ClosedForm(const LinearFitProblem& problem) {
  if (problem.unit.size() != 1 || AnyPositive(problem.known)) return std::nullopt;
  double sum = 0, weight = 0;
  for (std::size_t i = 0; i < problem.observations.size(); ++i) {
    const Observation& o = problem.observations[i];
    const double m = problem.unit[0][i];
    if (o.below_limit || !(m > 0)) return std::nullopt;
    const double w = 1 / (o.log_sf * o.log_sf);
    sum += w * std::log(o.value / m);
    weight += w;
  }
  if (!(weight > 0)) return std::nullopt;
  return ClosedFormEstimate{std::exp(sum / weight), 1 / std::sqrt(weight)};
}

IntakeEstimate MaximiseLikelihood(const LinearFitProblem& problem,
                                  std::optional<std::pair<int, double>> fixed) {
  const int count = static_cast<int>(problem.unit.size());
  IntakeEstimate estimate;
  estimate.intakes.assign(static_cast<std::size_t>(count), 0.0);
  if (fixed) estimate.intakes[static_cast<std::size_t>(fixed->first)] = fixed->second;
  if (!fixed) {
    if (auto closed = ClosedForm(problem)) {
      estimate.intakes[0] = closed->intake;
      estimate.neg_log_likelihood =
          NegLogLikelihood(problem.observations, Predictions(problem, estimate.intakes));
      return estimate;
    }
  }
  const std::vector<double> base = FixedPart(problem, fixed);
  // The intakes to estimate: those that some observation depends on (the
  // others change nothing and stay 0).
  std::vector<int> free;
  for (int j = 0; j < count; ++j) {
    if (fixed && fixed->first == j) continue;
    if (AnyPositive(problem.unit[static_cast<std::size_t>(j)])) free.push_back(j);
  }
  // A detected value that nothing can predict makes the data impossible.
  for (std::size_t i = 0; i < problem.observations.size(); ++i) {
    if (problem.observations[i].below_limit || base[i] > 0) continue;
    bool reached = false;
    for (int j : free) reached = reached || problem.unit[static_cast<std::size_t>(j)][i] > 0;
    if (!reached) {
      estimate.neg_log_likelihood = kInfinity;
      return estimate;
    }
  }
  if (free.empty()) {
    estimate.neg_log_likelihood = NegLogLikelihood(problem.observations, base);
    return estimate;
  }
  std::vector<double> start;
  for (int j : free) start.push_back(StartingLog(problem, base, j));
  Objective objective{&problem, &base, &free, &start, {}, {}};

  // Starting points: each intake from its own scale; with several, also
  // each one alone explaining the data, the others far below.
  std::vector<std::vector<double>> starts;
  const std::size_t n = free.size();
  starts.push_back(std::vector<double>(n, n > 1 ? -std::log(static_cast<double>(n)) : 0.0));
  if (n > 1) {
    for (std::size_t k = 0; k < n; ++k) {
      std::vector<double> x(n, -20.0);
      x[k] = 0;
      starts.push_back(std::move(x));
    }
  }
  double best = kInfinity;
  std::vector<double> best_x = starts.front();
  for (std::vector<double>& x : starts) {
    const double value = Minimise(objective, x);
    if (value < best) best = value, best_x = x;
  }
  for (std::size_t k = 0; k < n; ++k)
    estimate.intakes[static_cast<std::size_t>(free[k])] = std::exp(start[k] + best_x[k]);
  estimate.neg_log_likelihood =
      NegLogLikelihood(problem.observations, Predictions(problem, estimate.intakes));
  // An intake that the data want below 0 ends far down in ln I, where -ln L
  // no longer changes: it is no intake at all when leaving it out changes
  // -ln L by no more than rounding does.
  for (int j : free) {
    const double kept = estimate.intakes[static_cast<std::size_t>(j)];
    estimate.intakes[static_cast<std::size_t>(j)] = 0;
    const double without =
        NegLogLikelihood(problem.observations, Predictions(problem, estimate.intakes));
    if (std::isfinite(without) &&
        without <= estimate.neg_log_likelihood + kNegligibleChange * (1 + std::fabs(without))) {
      estimate.neg_log_likelihood = std::min(without, estimate.neg_log_likelihood);
    } else {
      estimate.intakes[static_cast<std::size_t>(j)] = kept;
    }
  }
  return estimate;
}

Result<Range> ProfileRange(const LinearFitProblem& problem, const IntakeEstimate& best, int j) {
  if (!AnyPositive(problem.unit[static_cast<std::size_t>(j)])) {
    return InputProblem("", 0, "no measurement depends on the intake");
  }
  if (auto closed = ClosedForm(problem)) {
    // The profile is a parabola in ln I: the range is I exp(+-z sigma) with
    // z^2 / 2 = ProfileRise95() (z = 1.96).
    const double z = std::sqrt(2 * ProfileRise95());
    return Range{closed->intake * std::exp(-z * closed->log_sigma),
                 closed->intake * std::exp(z * closed->log_sigma)};
  }
  const Profile profile = [&](double u) {
    return MaximiseLikelihood(problem, std::make_pair(j, std::exp(u))).neg_log_likelihood;
  };
  const double estimate = best.intakes[static_cast<std::size_t>(j)];
  if (estimate > 0) return RangeOfProfile(profile, best.neg_log_likelihood, std::log(estimate));
  // No intake is the estimate: the range runs from 0 to where the profile
  // rises enough, looked for from far below the intake's scale.
  const std::vector<double> base = FixedPart(problem, std::nullopt);
  Result<Range> range = RangeOfProfile(profile, best.neg_log_likelihood,
                                       StartingLog(problem, base, j) - kLogSpan / 2);
  if (range) range->low = 0;
  return range;
}

namespace {

// The likelihood profiled over the time of one intake: each trial time with
// the timed intake's unit responses then and the intakes estimated there.
class TimeProfile {
 public:
  struct Trial {
    std::vector<double> unit;  // the timed intake's responses per observation
    IntakeEstimate estimate;
  };

  TimeProfile(const LinearFitProblem& problem, int timed, const TrialResponses& responses)
      : problem_(problem), timed_(timed), responses_(responses) {}

  // Adds the trial times not tried yet, in one batch.
  Status Try(const std::vector<double>& taus) {
    std::vector<double> fresh;
    for (double tau : taus) {
      if (!trials_.contains(tau) && std::find(fresh.begin(), fresh.end(), tau) == fresh.end())
        fresh.push_back(tau);
    }
    if (fresh.empty()) return {};
    Result<std::vector<std::vector<double>>> got = responses_(fresh);
    if (!got) return tl::unexpected(got.error());
    ++batches_;
    for (std::size_t k = 0; k < fresh.size(); ++k) {
      Trial trial;
      trial.unit = std::move((*got)[k]);
      trial.estimate = MaximiseLikelihood(At(trial));
      trials_.emplace(fresh[k], std::move(trial));
    }
    return {};
  }

  // The problem with the timed intake's responses of `trial`.
  LinearFitProblem At(const Trial& trial) const {
    LinearFitProblem p = problem_;
    p.unit[static_cast<std::size_t>(timed_)] = trial.unit;
    return p;
  }

  // The trial times in ascending order with their profile values.
  std::vector<std::pair<double, double>> Values() const {
    std::vector<std::pair<double, double>> values;
    for (const auto& [tau, trial] : trials_)
      values.emplace_back(tau, trial.estimate.neg_log_likelihood);
    return values;
  }

  // The trial time with the least -ln L (the earliest of equals).
  double Best() const {
    double best_tau = trials_.begin()->first;
    double best = kInfinity;
    for (const auto& [tau, trial] : trials_) {
      if (trial.estimate.neg_log_likelihood < best)
        best = trial.estimate.neg_log_likelihood, best_tau = tau;
    }
    return best_tau;
  }

  const std::map<double, Trial>& Trials() const { return trials_; }
  int Batches() const { return batches_; }

 private:
  const LinearFitProblem& problem_;
  int timed_;
  const TrialResponses& responses_;
  std::map<double, Trial> trials_;
  int batches_ = 0;
};

// `count` times evenly inside (a, b), ends excluded.
std::vector<double> Inside(double a, double b, int count) {
  std::vector<double> taus;
  for (int k = 1; k <= count; ++k) taus.push_back(a + (b - a) * k / (count + 1));
  return taus;
}

// The outermost crossings of `level` on each side of the minimum, as
// brackets of neighbouring trial times [outside, inside]; a side whose
// outermost trial lies below the level reaches the window's end (outside
// = inside there).
struct Crossings {
  std::pair<double, double> low, high;  // (tau, -ln L) outside and inside
  std::pair<double, double> low_in, high_in;
};
Crossings FindCrossings(const std::vector<std::pair<double, double>>& values, double level) {
  std::size_t first = values.size(), last = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k].second <= level) {
      first = std::min(first, k);
      last = k;
    }
  }
  Crossings c;
  c.low_in = values[first];
  c.low = first > 0 ? values[first - 1] : values[first];
  c.high_in = values[last];
  c.high = last + 1 < values.size() ? values[last + 1] : values[last];
  return c;
}

// Where -ln L reaches `level` between a trial below it and one above,
// linearly between them.
double Interpolated(std::pair<double, double> inside, std::pair<double, double> outside,
                    double level) {
  if (inside.first == outside.first || !std::isfinite(outside.second)) return inside.first;
  const double t = (level - inside.second) / (outside.second - inside.second);
  return inside.first + std::clamp(t, 0.0, 1.0) * (outside.first - inside.first);
}

// The least value of a function sampled at ascending xs, refined by the
// parabola through the least sample and its two neighbours.
double RefinedMinimum(const std::vector<double>& xs, const std::vector<double>& ys) {
  const std::size_t m =
      static_cast<std::size_t>(std::min_element(ys.begin(), ys.end()) - ys.begin());
  const double least = ys[m];
  if (m == 0 || m + 1 >= ys.size() || !std::isfinite(ys[m - 1]) || !std::isfinite(ys[m + 1])) {
    return least;
  }
  const double x0 = xs[m - 1], x1 = xs[m], x2 = xs[m + 1];
  const double y0 = ys[m - 1], y1 = ys[m], y2 = ys[m + 1];
  const double d01 = (y1 - y0) / (x1 - x0);
  const double d12 = (y2 - y1) / (x2 - x1);
  const double a = (d12 - d01) / (x2 - x0);
  if (!(a > 0)) return least;
  const double x = std::clamp(0.5 * (x0 + x1) - d01 / (2 * a), x0, x2);
  const double value = y0 + d01 * (x - x0) + a * (x - x0) * (x - x1);
  return std::min(least, value);
}

}  // namespace

Result<TimedFit> FitWithUnknownTime(const LinearFitProblem& problem, int timed, double earliest_d,
                                    double latest_d, const TrialResponses& responses) {
  TimeProfile profile(problem, timed, responses);
  const double width = latest_d - earliest_d;

  // A scan of the whole window.
  std::vector<double> scan;
  for (int k = 0; k < kScanTimes; ++k) {
    scan.push_back(k + 1 == kScanTimes ? latest_d : earliest_d + width * k / (kScanTimes - 1));
  }
  if (Status status = profile.Try(scan); !status) return tl::unexpected(status.error());
  double best_tau = profile.Best();
  if (!std::isfinite(profile.Trials().at(best_tau).estimate.neg_log_likelihood)) {
    return InputProblem("", 0,
                        "no intake time in the window gives every detected value a prediction "
                        "above 0");
  }

  // Round after round, one batch each: trial times between the best time's
  // neighbours, and between the trials on either side of the outermost
  // crossings of the 95 % level (the level from the best time so far).
  Crossings crossings;
  double level = 0;
  for (int round = 0;; ++round) {
    level = profile.Trials().at(best_tau).estimate.neg_log_likelihood + ProfileRise95();
    crossings = FindCrossings(profile.Values(), level);
    std::vector<double> taus;
    const auto& trials = profile.Trials();
    auto at = trials.find(best_tau);
    const double a = at == trials.begin() ? at->first : std::prev(at)->first;
    const double b = std::next(at) == trials.end() ? at->first : std::next(at)->first;
    if (b - a > 2 * kTimeTolerance * width) {
      if (a < best_tau) {
        for (double t : Inside(a, best_tau, kRefineTimes / 2)) taus.push_back(t);
      }
      if (best_tau < b) {
        for (double t : Inside(best_tau, b, kRefineTimes / 2)) taus.push_back(t);
      }
    }
    const double tolerance = kCrossingTolerance * width;
    if (crossings.low_in.first - crossings.low.first > tolerance) {
      for (double t : Inside(crossings.low.first, crossings.low_in.first, kCrossingTimes))
        taus.push_back(t);
    }
    if (crossings.high.first - crossings.high_in.first > tolerance) {
      for (double t : Inside(crossings.high_in.first, crossings.high.first, kCrossingTimes))
        taus.push_back(t);
    }
    if (taus.empty() || round == kMaxRounds) break;
    if (Status status = profile.Try(taus); !status) return tl::unexpected(status.error());
    best_tau = profile.Best();
  }
  const double minimum = profile.Trials().at(best_tau).estimate.neg_log_likelihood;
  TimedFit fit;
  fit.time_d = best_tau;
  fit.time_range.low = Interpolated(crossings.low_in, crossings.low, level);
  fit.time_range.high = Interpolated(crossings.high_in, crossings.high, level);

  // Trial times across the range, for the intakes' profiles, where the
  // range holds few.
  int within = 0;
  for (const auto& [tau, trial] : profile.Trials())
    within += tau >= fit.time_range.low && tau <= fit.time_range.high ? 1 : 0;
  if (within < kSpreadTimes) {
    std::vector<double> spread;
    for (int k = 0; k < kSpreadTimes; ++k) {
      spread.push_back(fit.time_range.low +
                       (fit.time_range.high - fit.time_range.low) * k / (kSpreadTimes - 1));
    }
    if (Status status = profile.Try(spread); !status) return tl::unexpected(status.error());
  }

  const TimeProfile::Trial& best = profile.Trials().at(best_tau);
  fit.best = best.estimate;
  fit.at_best = profile.At(best);
  for (std::size_t j = 0; j < problem.unit.size(); ++j) {
    if (!AnyPositive(fit.at_best.unit[j])) {
      return InputProblem("", 0, "no measurement depends on the intake");
    }
  }

  // Each intake's profile with the time re-estimated: the least -ln L over
  // the trial times that can reach the level (and their neighbours), at
  // each with the other intakes re-estimated, refined by a parabola. Round
  // after round, trial times are added around the time where the profile
  // meets the level at each end of the range, until the ends settle.
  fit.ranges.assign(problem.unit.size(), Range{});
  for (int round = 0;; ++round) {
    std::vector<double> taus;
    std::vector<LinearFitProblem> problems;
    const auto values = profile.Values();
    std::vector<bool> take(values.size(), false);
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (values[k].second > level) continue;
      take[k] = true;
      if (k > 0) take[k - 1] = true;
      if (k + 1 < values.size()) take[k + 1] = true;
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!take[k]) continue;
      taus.push_back(values[k].first);
      problems.push_back(profile.At(profile.Trials().at(values[k].first)));
    }
    // -ln L at each trial time with intake j held at exp(u).
    auto at_times = [&](int j, double u) {
      std::vector<double> v;
      for (const LinearFitProblem& p : problems)
        v.push_back(MaximiseLikelihood(p, std::make_pair(j, std::exp(u))).neg_log_likelihood);
      return v;
    };
    bool settled = round > 0;
    std::vector<double> more;
    for (std::size_t j = 0; j < problem.unit.size(); ++j) {
      const int intake = static_cast<int>(j);
      const Profile intake_profile = [&](double u) {
        return RefinedMinimum(taus, at_times(intake, u));
      };
      const double estimate = fit.best.intakes[j];
      Result<Range> range =
          estimate > 0 ? RangeOfProfile(intake_profile, minimum, std::log(estimate))
                       : RangeOfProfile(intake_profile, minimum,
                                        StartingLog(fit.at_best,
                                                    FixedPart(fit.at_best, std::nullopt), intake) -
                                            kLogSpan / 2);
      if (!range) return tl::unexpected(range.error());
      if (!(estimate > 0)) range->low = 0;
      auto moved = [](double before, double now) {
        return std::fabs(now - before) > kRangeTolerance * std::fabs(now);
      };
      if (moved(fit.ranges[j].low, range->low) || moved(fit.ranges[j].high, range->high))
        settled = false;
      fit.ranges[j] = *range;
      // Trial times between the neighbours of the best time at each end.
      for (double end : {range->low, range->high}) {
        if (!(end > 0)) continue;
        const std::vector<double> v = at_times(intake, std::log(end));
        const std::size_t m =
            static_cast<std::size_t>(std::min_element(v.begin(), v.end()) - v.begin());
        const double a = taus[m > 0 ? m - 1 : m];
        const double b = taus[m + 1 < taus.size() ? m + 1 : m];
        if (b - a > 2 * kTimeTolerance * width) {
          for (double t : Inside(a, b, kRangeTimes)) more.push_back(t);
        }
      }
    }
    if (settled || more.empty() || round == kMaxRounds) break;
    if (Status status = profile.Try(more); !status) return tl::unexpected(status.error());
  }
  fit.trial_times = static_cast<int>(profile.Trials().size());
  fit.batches = profile.Batches();
  return fit;
}

}  // namespace zarnel
