// The two time files of the working directory: "writim.dat" with the report
// times (TimeGrid) and "timin.dat" with the step schedule (StepSize,
// StepBound).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "text/result.h"

namespace zarnel {

// The solver takes at most this many steps; the step schedule is checked
// for steps 1..kMaxSteps.
inline constexpr int kMaxSteps = 1000000;

// The names the program gives the two time files.
inline constexpr std::string_view kTimeGridFile = "writim.dat";
inline constexpr std::string_view kStepScheduleFile = "timin.dat";

// The report times of "writim.dat".
struct ReportTimes {
  std::vector<double> times;  // days, in file order (increasing), at most kMaxTimes
  bool cut = false;           // the file held more than kMaxTimes; the rest is dropped
};

// Reads the text of "writim.dat": the report times (days) between the first
// line beginning with "START" and the next beginning with "END", in file
// order. A time line beyond kMaxTimes ends the reading with the times so far
// and `cut` set (TimeGridOverflowLines says so). Rejected: a missing START or
// END line, a line that holds no number, a time that converts to infinity,
// a time that does not come after the one before.
Result<ReportTimes> ReadTimeGrid(std::string_view text);

// The two lines that say, on the screen and in the log, that "writim.dat"
// holds more report times than the program takes.
std::vector<std::string> TimeGridOverflowLines();

// TimeGrid(1..n), Ntimes and times_cut from `times`.
void SetReportTimes(Model& model, const ReportTimes& times);

// The step schedule of "timin.dat": five step sizes (days) and four
// cumulative step bounds.
struct StepSchedule {
  Table<double, kStepSizes> StepSize{};
  Table<int, kStepBounds> StepBound{};
};

// Reads the text of "timin.dat": five step sizes (days) and four cumulative
// step bounds (rounded to the nearest integer, ties to even); a missing
// number reads as 0. Rejected: a number that converts to infinity, an entry
// that holds no number, a bound outside the 32-bit range, and a step size
// that some step 1..kMaxSteps would use and that is not a positive number
// between kMinStepSize and kMaxStepSize (input_limits.h).
Result<StepSchedule> ReadStepSchedule(std::string_view text);

// StepSize and StepBound from `schedule`.
void SetStepSchedule(Model& model, const StepSchedule& schedule);

// The steps 1..kMaxSteps that take step size k (1..5) under the bounds
// StepBound: step n takes the first size k with n <= StepBound(k), size 5
// when there is none. Nothing when no step takes it.
struct StepRange {
  int first = 0;
  int last = 0;
};
std::optional<StepRange> StepsUsingSize(const Table<int, kStepBounds>& StepBound, int k);

}  // namespace zarnel
