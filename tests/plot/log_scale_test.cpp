#include "plot/log_scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace zarnel {
namespace {

// The stored 64-bit float of 10^k lies a little above the exact power for
// k = -1..-5 and -8..-10 and a little below it for -6, -7, -11, -12 (the
// decimal expansions of the stored values show it); logarithms with a
// 64-bit significand keep that difference, so truncation toward zero gives
// the next integer toward zero exactly in the first group. A 53-bit
// logarithm would round all of them to the exact integer.
TEST(LogScale, TruncatedLogarithmOfStoredPowersOfTen) {
  struct Case {
    int k;
    int truncated;
  };
  const Case cases[] = {
      {-1, 0},   {-2, -1},   {-3, -2},   {-4, -3}, {-5, -4}, {-6, -6}, {-7, -7}, {-8, -7}, {-9, -8},
      {-10, -9}, {-11, -11}, {-12, -12}, {0, 0},   {1, 1},   {4, 4},   {5, 5},   {20, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Truncate(LogTen(PowerOfTen(c.k))), c.truncated) << "10^" << c.k;
  }
}

TEST(LogScale, LogarithmOfNonPositiveIsZero) {
  EXPECT_EQ(LogTen(0), 0);
  EXPECT_EQ(LogTen(-5), 0);
  EXPECT_EQ(LogTen(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Whole powers of ten give their exponent exactly, so that C(log 1000) is 3
// (glibc's log10l returns 3 + 2^-62 for 1000); other values keep the
// library's logarithm.
TEST(LogScale, LogarithmOfWholePowersIsExact) {
  long double power = 1;
  for (int k = 0; k <= 22; ++k, power *= 10) {
    const double stored = PowerOfTen(k);
    EXPECT_EQ(LogTen(stored), k) << "10^" << k;
    EXPECT_EQ(Ceiling(LogTen(stored)), k) << "10^" << k;
  }
  EXPECT_EQ(Ceiling(LogTen(999.9999999999999)), 3);
  EXPECT_EQ(Ceiling(LogTen(1000.0000000000001)), 4);
  EXPECT_NEAR(static_cast<double>(LogTen(2)), 0.30102999566398120, 1e-16);
}

TEST(LogScale, RoundingFunctions) {
  struct Case {
    long double z;
    int nearest, truncated, ceiling;
  };
  const Case cases[] = {
      {0.5L, 0, 0, 1},
      {1.5L, 2, 1, 2},
      {2.5L, 2, 2, 3},
      {-0.5L, 0, 0, 0},
      {-2.5L, -2, -2, -2},
      {-2.6L, -3, -2, -2},
      {145.4257L, 145, 145, 146},
      {-0.0001L, 0, 0, 0},
      {1e30L, kIntegerLimit, kIntegerLimit, kIntegerLimit},
      {-1e30L, -kIntegerLimit, -kIntegerLimit, -kIntegerLimit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nearest(c.z), c.nearest) << static_cast<double>(c.z);
    EXPECT_EQ(Truncate(c.z), c.truncated) << static_cast<double>(c.z);
    EXPECT_EQ(Ceiling(c.z), c.ceiling) << static_cast<double>(c.z);
  }
  EXPECT_EQ(Nearest(std::numeric_limits<long double>::quiet_NaN()), 0);
}

// Powers of ten are the correctly rounded decimal values, beyond the range
// of exact products too.
TEST(LogScale, PowersOfTen) {
  EXPECT_EQ(PowerOfTen(0), 1.0);
  EXPECT_EQ(PowerOfTen(5), 100000.0);
  EXPECT_EQ(PowerOfTen(-1), 0.1);
  EXPECT_EQ(PowerOfTen(-10), 1e-10);
  EXPECT_EQ(PowerOfTen(20), 1e20);
  EXPECT_EQ(PowerOfTen(-300), 1e-300);
  EXPECT_EQ(PowerOfTen(400), HUGE_VAL);
  EXPECT_EQ(PowerOfTen(-400), 0.0);
}

TEST(LogScale, DecadeLabels) {
  EXPECT_EQ(DecadeLabel(-2), "10^-2");
  EXPECT_EQ(DecadeLabel(0), "10^0");
  EXPECT_EQ(DecadeLabel(4), "10^4");
  EXPECT_EQ(DecadeLabel(-3.9586L), "10^-4");
  EXPECT_EQ(DecadeLabel(-0.0000001L), "10^0");  // never "10^-0"
}

}  // namespace
}  // namespace zarnel
