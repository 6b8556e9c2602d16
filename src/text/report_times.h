// The capacity of a run's report times, which the model input, the solver
// and the activity chart share.
#pragma once

namespace zarnel {

// Report times of a run at most (TimeGrid): each result file holds at most
// this many rows after time 0, and the activity chart reads back at most
// this many rows.
inline constexpr int kMaxTimes = 170;

}  // namespace zarnel
