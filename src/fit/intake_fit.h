// Intakes estimated from measurements by maximum likelihood (likelihood.h):
// the prediction of measurement i is linear in the unknown intakes,
//   P_i = known_i + sum_j I_j * unit[j][i],
// with unit[j][i] the model's value per unit of intake j. The intakes are
// estimated together, each >= 0 (in ln I_j, by NLopt); each gets a 95 %
// range where the profile -ln L (the others re-estimated) rises by
// ProfileRise95() above its minimum (roots found with Boost.Math). One
// acute intake may have an unknown time: the likelihood is then profiled
// over a window of times. Pure functions of numbers.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "fit/likelihood.h"
#include "text/result.h"

namespace zarnel {

// The likelihood of unknown intakes at known times.
struct LinearFitProblem {
  std::vector<Observation> observations;
  std::vector<double> known;              // per observation: the known intakes' prediction, >= 0
  std::vector<std::vector<double>> unit;  // unit[j][i]: observation i per unit of intake j, >= 0
};

// The maximum of the likelihood.
struct IntakeEstimate {
  std::vector<double> intakes;  // per unknown intake; 0 where the data want none
  double neg_log_likelihood = 0;
};

// The prediction of every observation for the intakes `intakes`.
std::vector<double> Predictions(const LinearFitProblem& problem,
                                const std::vector<double>& intakes);

// The closed form for one unknown intake, no known part and every value
// detected: ln I = sum w_i ln(M_i / m_i) / sum w_i, w_i = 1 / (ln SF_i)^2,
// sigma(ln I) = (sum w_i)^(-1/2). Nothing where it does not apply (or a
// detected value has m_i = 0).
struct ClosedFormEstimate {
  double intake = 0;
  double log_sigma = 0;  // sigma of ln I
};
std::optional<ClosedFormEstimate> ClosedForm(const LinearFitProblem& problem);

// The intakes that maximise the likelihood, each >= 0; the closed form
// where it applies. With `fixed` = {j, I}, intake j is held at I and the
// others are estimated (a point of the profile of intake j). The
// neg_log_likelihood is +infinity when a detected value has no prediction.
IntakeEstimate MaximiseLikelihood(const LinearFitProblem& problem,
                                  std::optional<std::pair<int, double>> fixed = std::nullopt);

// A 95 % range [low, high]; low is 0 when the profile never rises enough
// on the way down to no intake.
struct Range {
  double low = 0;
  double high = 0;
};

// The 95 % range of intake j by its profile likelihood around `best`.
// Refused when the data put no upper bound on it (no measurement depends
// on it).
Result<Range> ProfileRange(const LinearFitProblem& problem, const IntakeEstimate& best, int j);

// Unknown intake time. `responses(taus)` gives, for each trial time in
// `taus`, the unit responses of the timed intake taken then (one vector per
// trial time, one value per observation); it is called with batches of trial
// times, so that a caller can compute each batch at once.
using TrialResponses =
    std::function<Result<std::vector<std::vector<double>>>(const std::vector<double>& taus)>;

struct TimedFit {
  IntakeEstimate best;        // at the estimated time
  std::vector<Range> ranges;  // per intake; the time re-estimated along the profile
  double time_d = 0;          // the estimated time
  Range time_range;           // its 95 % range (within the window)
  LinearFitProblem at_best;   // the problem at the estimated time
  int trial_times = 0;        // trial times the likelihood was profiled at
  int batches = 0;            // calls of `responses`
};

// Estimates the intakes of `problem` and the time of intake `timed`, whose
// unit responses `problem.unit[timed]` are ignored and taken from
// `responses` at trial times in [earliest_d, latest_d]: a coarse scan of
// the window, then a refinement around the best time, then the times
// where the profile crosses its 95 % level. Refused when no time in the
// window gives every detected value a prediction above 0.
Result<TimedFit> FitWithUnknownTime(const LinearFitProblem& problem, int timed, double earliest_d,
                                    double latest_d, const TrialResponses& responses);

}  // namespace zarnel
