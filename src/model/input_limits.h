// Bounds on the numbers of the model file and the step schedule. No
// physical model comes near them; within them every quantity of a run
// stays finite, so that no result row can hold an infinity or a NaN.
//
// Why they suffice, for at most 1e6 steps and 70 compartments with at most
// 60 outflows each (all rates are 0 or more, so the model only moves or
// removes what it is given):
// - time: at most 1e6 steps of at most 1e30 days, below 1e36 days;
// - removal rate x step length: below (6.9e29 + 60 * 1e30) * 1e30, ~6e61;
// - amounts: at most the activity put in, 70 * 1e30 * (1 + 1e36) < 1e68;
// - inflow rates (amount / step length): below 1e68 / 1e-30 = 1e98;
// - transformations (amount x time x 86400 s/d): below 1e68 * 1e36 * 1e5;
// all far below the largest 64-bit float, 1.8e308.
#pragma once

namespace zarnel {

// Largest magnitude of Ao and Po (fraction of intake; per day) and largest
// transfer rate (per day).
inline constexpr double kMaxModelValue = 1e30;
// Smallest half-life, days: the decay constant stays below kMaxModelValue.
inline constexpr double kMinThalf = 1e-30;
// Shortest and longest step size that a step may use, days.
inline constexpr double kMinStepSize = 1e-30;
inline constexpr double kMaxStepSize = 1e30;

}  // namespace zarnel
