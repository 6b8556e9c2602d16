// Intakes of a model estimated from measurements: the model's unknown
// intakes (amount or rate "fit", at most one time as a window) fitted to the
// data by maximum likelihood (intake_fit.h) from the model's responses per
// unit of each intake (unit_response.h), and what follows from the fit: the
// fitted curves, the model with the estimates in place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fit/intake_fit.h"
#include "fit/likelihood.h"
#include "fit/measurements.h"
#include "model/chain_model.h"
#include "text/result.h"

namespace zarnel {

// An unknown intake and its estimate.
struct FittedIntake {
  std::size_t intake = 0;  // index into ChainModel::intakes
  double estimate = 0;     // Bq (acute) or Bq/d (constant)
  Range range;             // 95 %, profile likelihood
};

struct ModelFit {
  std::vector<FittedIntake> intakes;      // the unknown intakes, in model order
  std::optional<std::size_t> timed;       // the intake whose time was unknown
  double time_d = 0;                      // its estimated time (days)
  Range time_range;                       // and the 95 % range of it
  double neg_log_likelihood = 0;          // -ln L at the estimate
  GoodnessOfFit test;                     // chi-square, degrees of freedom, p
  int fitted_parameters = 0;              // unknown intakes, and the time where unknown
  std::vector<Observation> observations;  // per measurement
  std::vector<double> predictions;        // per measurement, at the estimate
  int solves = 0;                         // solutions of the model it took
  int trial_times = 0;                    // trial times of an unknown intake time

  // True when the chi-square test accepts the fit (p >= 0.05); nothing
  // when there are no degrees of freedom to test it with.
  std::optional<bool> Accepted() const;
};

// Fits the unknown intakes of `model` (read with ModelUnknowns::Allowed) to
// `data`. Refused, naming `data_file` and the line and column: a quantity
// that is no result column of the model, a time not after the earliest
// intake, a detected value that no intake can predict; naming `model_file`
// and the intake's key path: no unknown intake, an unknown intake that no
// measurement depends on.
Result<ModelFit> FitModel(const ChainModel& model, std::span<const Measurement> data,
                          std::string_view model_file, std::string_view data_file);

// The time an intake begins: an acute one's time (the estimate where it was
// unknown), a constant one's start.
double IntakeStart(const ChainModel& model, const ModelFit& fit, std::size_t intake);

// Times for the fitted curves: from the earliest intake to a little after
// the last measurement, evenly and, close after the earliest intake,
// logarithmically spaced, with every measurement's time; ascending.
std::vector<double> CurveTimes(const ChainModel& model, const ModelFit& fit,
                               std::span<const Measurement> data);

// The fitted prediction of each of `quantities` at each of `times_d`:
// curves[q][k], the known intakes as given and the unknown ones as
// estimated.
Result<std::vector<std::vector<double>>> FittedCurves(const ChainModel& model, const ModelFit& fit,
                                                      const std::vector<std::string>& quantities,
                                                      std::span<const double> times_d);

// `model` with the estimates in place of the unknowns. A model cannot hold
// an intake before its time 0: when the estimated time is negative, every
// time of the model (intakes, output times) is moved later by `shift_d`
// (the estimated time then is 0).
struct FittedModel {
  ChainModel model;
  double shift_d = 0;
};
FittedModel WithEstimates(const ChainModel& model, const ModelFit& fit);

}  // namespace zarnel
