#include "driver/run_timer.h"

#include "solver/units.h"

namespace zarnel {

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
  // Crossed midnight. The sum is a 32-bit float, as every reading is.
  if (start_ > reading) return reading + static_cast<float>(kSecondsPerDay) - start_;
  return reading - start_;
}

}  // namespace zarnel
