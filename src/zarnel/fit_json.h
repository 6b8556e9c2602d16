// The results of a fit as JSON, the text that `zarnel fit --json` writes
// and zarnel.fit in Python reads: the unknown intakes with their 95 %
// ranges, the test of the fit and every measurement with its prediction.
#pragma once

#include <string>
#include <vector>

#include "fit/measurements.h"
#include "fit/model_fit.h"
#include "model/chain_model.h"

namespace zarnel {

// "Bq" for an acute intake, "Bq/d" for a constant one.
std::string IntakeUnit(const ChainIntake& intake);

// {"intakes": [...], "intake_time_d", "intake_time_ci95" (where the time
// was unknown), "chi2", "dof", "p_value", "accepted",
// "neg_log_likelihood", "measurements": [...]}; numbers at full precision.
std::string FitJsonText(const ChainModel& model, const std::vector<Measurement>& data,
                        const ModelFit& fit);

}  // namespace zarnel
