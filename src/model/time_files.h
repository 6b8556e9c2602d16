// The two time files of the working directory: "writim.dat" with the report
// times (TimeGrid) and "timin.dat" with the step schedule (StepSize,
// StepBound).
#pragma once

#include <optional>

#include "model/input_io.h"
#include "model/model.h"
#include "text/input_error.h"

namespace zarnel {

// The solver takes at most this many steps; the step schedule is checked
// for steps 1..kMaxSteps.
inline constexpr int kMaxSteps = 1000000;

// "writim.dat": the report times (days) between the first line beginning
// with "START" and the next beginning with "END" into TimeGrid(1..n), in
// file order. `Ntimes` holds the maximum (at most 170) on entry and n on
// return; model.Ntimes is set to n too. A time line beyond the maximum gets
// the overflow message on the log and the screen, and reading stops with
// the maximum kept. Rejected: a file that cannot be opened, a missing START
// or END line, a time that converts to infinity.
std::optional<InputError> ReadTimeGrid(Model& model, InputIo& io, int& Ntimes);

// "timin.dat": five step sizes (days) and four cumulative step bounds
// (rounded to the nearest integer, ties to even); a missing number reads as
// 0. Rejected: a file that cannot be opened, a number that converts to
// infinity, a bound outside the 32-bit range, and a step size that some step
// 1..kMaxSteps would use and that is not a positive number.
std::optional<InputError> ReadStepSchedule(Model& model, InputIo& io);

// The steps 1..kMaxSteps that take step size k (1..5) under the model's
// StepBound: step n takes the first size k with n <= StepBound(k), size 5
// when there is none.
struct StepRange {
  int first = 0;
  int last = 0;
};
std::optional<StepRange> StepsUsingSize(const Model& model, int k);

}  // namespace zarnel
