// The run timer: a stopwatch on the local time of day.
#pragma once

namespace zarnel {

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int milliseconds = 0;
};

// The clock the timer reads; the system clock in the program, a scripted one
// in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay LocalTimeOfDay() = 0;
  // Waits the given number of milliseconds (a scripted clock returns at once).
  virtual void Pause(int /*milliseconds*/) {}
};

class RunTimer {
 public:
  explicit RunTimer(Clock& clock) : clock_(clock) {}
  // Records the time of day; returns 0.
  float Start();
  // Seconds since Start, across midnight as well.
  float Elapsed();

 private:
  float Reading();
  Clock& clock_;
  float start_ = 0;
};

}  // namespace zarnel
