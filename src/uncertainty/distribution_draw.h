// Values of a distribution of the model's [uncertainty] table at given
// probabilities: the inverse of its distribution function (Boost.Math),
// restricted to the truncation range when there is one.
#pragma once

#include "model/model_uncertainty.h"

namespace zarnel {

// The value x with P(X <= x) = u under `distribution` (truncated: under the
// distribution restricted to its truncation range); u in (0, 1).
double DrawValue(const Distribution& distribution, double u);

}  // namespace zarnel
