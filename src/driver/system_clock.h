// The system's clock: local time of day with milliseconds.
#pragma once

#include "driver/run_timer.h"

namespace zarnel {

class SystemClock : public Clock {
 public:
  // `pauses`: whether Pause really waits (a run without a person need not).
  explicit SystemClock(bool pauses = true) : pauses_(pauses) {}
  TimeOfDay LocalTimeOfDay() override;
  void Pause(int milliseconds) override;

 private:
  bool pauses_;
};

}  // namespace zarnel
