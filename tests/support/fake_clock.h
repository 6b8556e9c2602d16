// A clock for tests: it reads the given times of day one after the other,
// and the last one for ever after; its pauses return at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "driver/run_timer.h"

namespace zarnel::testing {

class FakeClock : public Clock {
 public:
  // `readings` must not be empty; by default 10:00:00.000 for ever.
  explicit FakeClock(std::vector<TimeOfDay> readings = {{10, 0, 0, 0}})
      : readings_(std::move(readings)) {}

  TimeOfDay LocalTimeOfDay() override {
    const TimeOfDay now = readings_[std::min(next_, readings_.size() - 1)];
    ++next_;
    return now;
  }
  // How many times the clock was read.
  std::size_t Reads() const { return next_; }

 private:
  std::vector<TimeOfDay> readings_;
  std::size_t next_ = 0;
};

}  // namespace zarnel::testing
