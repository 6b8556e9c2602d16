// Units the solver converts between.
#pragma once

namespace zarnel {

// Seconds in a day: activity (Bq) integrated over days times this is a
// number of nuclear transformations.
inline constexpr double kSecondsPerDay = 86400;

}  // namespace zarnel
