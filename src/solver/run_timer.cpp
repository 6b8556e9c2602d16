#include "solver/run_timer.h"

namespace zarnel {

namespace {
constexpr float kSecondsPerDay = 86400;
}  // namespace

float RunTimer::Reading() {
  const TimeOfDay now = clock_.LocalTimeOfDay();
  const int milliseconds =
      now.hours * 3600000 + now.minutes * 60000 + now.seconds * 1000 + now.milliseconds;
  // The exact quotient rounded once to a 32-bit float.
  return static_cast<float>(milliseconds / 1000.0);
}

float RunTimer::Start() {
  start_ = Reading();
  return 0;
}

float RunTimer::Elapsed() {
  const float reading = Reading();
  if (start_ > reading) return reading + kSecondsPerDay - start_;  // crossed midnight
  return reading - start_;
}

}  // namespace zarnel
