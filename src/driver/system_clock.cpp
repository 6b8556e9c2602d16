/*
 * Local time of day from gettimeofday and localtime_r, with milliseconds from the microseconds
 * divided by 1000; Pause sleeps only when pausing is on and the time is positive.
 */
#include "driver/system_clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace zarnel {

TimeOfDay SystemClock::LocalTimeOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000)};
}

void SystemClock::Pause(int milliseconds) {
  if (pauses_ && milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace zarnel
