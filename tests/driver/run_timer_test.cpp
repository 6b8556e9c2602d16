#include "driver/run_timer.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace zarnel {
namespace {

using testing::FakeClock;

TEST(RunTimer, ElapsedSeconds) {
  // Readings are seconds since midnight held as 32-bit floats; the spacing of
  // 32-bit floats near 36000 s is 1/256 s, near 86400 s it is 1/128 s.
  const struct {
    const char* what;
    TimeOfDay start, reading;
    float elapsed;
  } cases[] = {
      {"same second", {10, 0, 0, 0}, {10, 0, 1, 500}, 1.5f},
      {"hours apart", {8, 15, 30, 0}, {9, 16, 0, 0}, 3630.0f},
      {"crossing midnight", {23, 59, 59, 0}, {0, 0, 1, 250}, 2.25f},
      // 36000.001 rounds to 36000 as a 32-bit float: a millisecond is lost.
      {"below float spacing", {10, 0, 0, 0}, {10, 0, 0, 1}, 0.0f},
      // 36000.003 rounds to 36000.00390625.
      {"one float step", {10, 0, 0, 0}, {10, 0, 0, 3}, 0.00390625f},
  };
  for (const auto& c : cases) {
    FakeClock clock({c.start, c.reading});
    RunTimer timer(clock);
    EXPECT_EQ(timer.Start(), 0.0f) << c.what;
    EXPECT_EQ(timer.Elapsed(), c.elapsed) << c.what;
  }
}

TEST(RunTimer, EveryElapsedReadsTheClockAgain) {
  FakeClock clock({{12, 0, 0, 0}, {12, 0, 2, 0}, {12, 0, 5, 0}});
  RunTimer timer(clock);
  timer.Start();
  EXPECT_EQ(timer.Elapsed(), 2.0f);
  EXPECT_EQ(timer.Elapsed(), 5.0f);
  EXPECT_EQ(clock.Reads(), 3u);
}

}  // namespace
}  // namespace zarnel
