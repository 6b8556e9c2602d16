#include "model/time_files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/input_limits.h"
#include "model/input_lines.h"
#include "text/number_text.h"
#include "text/text_ops.h"
#include "text/text_reader.h"

namespace zarnel {

namespace {

std::string PlainNumber(double x) { return TrimLeft(NumberText(x)); }

// Rounds a step bound to the nearest integer, ties to even; nothing when it
// lies outside the 32-bit range.
std::optional<int> RoundBound(double x) {
  double rounded = std::nearbyint(x);
  if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  return static_cast<int>(rounded);
}

}  // namespace

Result<ReportTimes> ReadTimeGrid(std::string_view text) {
  InputLines in(text, std::string(kTimeGridFile));
  std::string line;
  do {
    if (!in.Next(line)) return in.Missing("START");
  } while (!line.starts_with("START"));
  ReportTimes read;
  while (true) {
    if (!in.Next(line)) return in.Missing("END");
    if (line.starts_with("END")) return read;
    if (read.times.size() == static_cast<std::size_t>(kMaxTimes)) {
      read.cut = true;
      return read;
    }
    Result<double> number = in.Number("the report time", line);
    if (!number) return number.error();
    const double time = *number;
    // Only the next report time is ever tested, so one that does not come
    // after the one before would be reported at the wrong time.
    if (!read.times.empty() && !(time > read.times.back())) {
      return in.Error("the report time " + PlainNumber(time) + " does not come after " +
                      PlainNumber(read.times.back()) +
                      " on the line before (report times must increase)");
    }
    read.times.push_back(time);
  }
}

std::vector<std::string> TimeGridOverflowLines() {
  return {"Error: Number of times in WRITIM.DAT exceeds the program dimensions.",
          "Maximum number of time is " + NumberText(kMaxTimes) + " "};
}

void SetReportTimes(Model& model, const ReportTimes& times) {
  model.Ntimes = 0;
  for (double t : times.times) model.TimeGrid[++model.Ntimes] = t;
  model.times_cut = times.cut;
}

Result<StepSchedule> ReadStepSchedule(std::string_view text) {
  TextReader in{std::string(text)};
  // Each number with its text and the line it stands on; 0 for a number
  // missing at the end of the file, which reads as 0.
  double value[kStepSizes + kStepBounds + 1] = {};
  std::string field[kStepSizes + kStepBounds + 1];
  int line[kStepSizes + kStepBounds + 1] = {};
  for (int i = 1; i <= kStepSizes + kStepBounds; ++i) {
    if (in.AtEnd()) break;
    line[i] = in.LineNumber();
    field[i] = in.ReadField();
    value[i] = field[i].empty() ? 0.0 : TextToNumber(field[i]);
  }

  auto error = [&](int i, std::string message) {
    return InputProblem(std::string(kStepScheduleFile), line[i], std::move(message));
  };
  for (int i = 1; i <= kStepSizes + kStepBounds; ++i) {
    std::string what = i <= kStepSizes ? "step size " + std::to_string(i)
                                       : "step bound " + std::to_string(i - kStepSizes);
    // An entry that holds no number (an empty field between two commas, an
    // empty line, a word) would shift every number after it.
    if (line[i] != 0 && NumberLength(field[i]) == 0) {
      return error(i, field[i].empty() ? what + " is empty"
                                       : what + " \"" + field[i] + "\" is not a number");
    }
    // Text run on after the number: most often two numbers with a TAB between
    // them, which does not separate them ("0.01<TAB>0.1" reads "0.010.1").
    if (line[i] != 0 && NumberLength(field[i]) < field[i].size()) {
      return error(i, what + " \"" + field[i] +
                          "\" is not one number (commas, blanks and line ends separate the "
                          "numbers, a TAB does not)");
    }
    if (!std::isfinite(value[i])) return error(i, OutOfRangeMessage(what, ""));
  }
  StepSchedule schedule;
  for (int k = 1; k <= kStepBounds; ++k) {
    std::optional<int> bound = RoundBound(value[kStepSizes + k]);
    if (!bound) {
      return error(kStepSizes + k, "step bound " + std::to_string(k) + " (" +
                                       PlainNumber(value[kStepSizes + k]) +
                                       ") is out of range (the limits are -2147483648 and "
                                       "2147483647)");
    }
    schedule.StepBound[k] = *bound;
  }
  for (int k = 1; k <= kStepSizes; ++k) schedule.StepSize[k] = value[k];

  for (int k = 1; k <= kStepSizes; ++k) {
    const double size = schedule.StepSize[k];
    if (size >= kMinStepSize && size <= kMaxStepSize) continue;
    std::optional<StepRange> steps = StepsUsingSize(schedule.StepBound, k);
    if (!steps) continue;
    std::string what = "step size " + std::to_string(k);
    if (line[k] == 0) {
      what += " is missing (read as 0)";
    } else if (!(size > 0)) {
      what += " (" + PlainNumber(size) + ") is not a positive number";
    } else {
      what += " (" + PlainNumber(size) + ") is out of range (the limits are " +
              PlainNumber(kMinStepSize) + " and " + PlainNumber(kMaxStepSize) + " days)";
    }
    return error(k, what + ", but steps " + std::to_string(steps->first) + " to " +
                        std::to_string(steps->last) + " would use it");
  }
  return schedule;
}

void SetStepSchedule(Model& model, const StepSchedule& schedule) {
  model.StepSize = schedule.StepSize;
  model.StepBound = schedule.StepBound;
}

std::optional<StepRange> StepsUsingSize(const Table<int, kStepBounds>& StepBound, int k) {
  if (k < 1 || k > kStepSizes) return std::nullopt;
  // Step n takes size k when it lies above every earlier bound and at or
  // below bound k (size 5 has no upper bound but the step limit).
  long long first = 1;
  for (int b = 1; b < k; ++b) first = std::max(first, static_cast<long long>(StepBound[b]) + 1);
  long long last = kMaxSteps;
  if (k <= kStepBounds) last = std::min(last, static_cast<long long>(StepBound[k]));
  if (first > last) return std::nullopt;
  return StepRange{static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace zarnel
