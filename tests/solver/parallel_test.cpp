#include "solver/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace zarnel {
namespace {

// Each call exactly once, for one thread (in order, on the caller's
// thread), a few and every core; the linked threading code is found.
TEST(RunInParallel, CallsEveryIndexOnce) {
  ASSERT_TRUE(LoadParallel().has_value());
  for (const int threads : {1, 3, 0}) {
    for (const std::int64_t count : {0, 1, 2, 1000}) {
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
      std::vector<std::int64_t> order;
      RunInParallel(count, threads, [&](std::int64_t i) {
        calls[static_cast<std::size_t>(i)]++;
        if (threads == 1) order.push_back(i);
      });
      for (std::int64_t i = 0; i < count; ++i) {
        EXPECT_EQ(calls[static_cast<std::size_t>(i)], 1) << threads << " " << count << " " << i;
      }
      if (threads == 1) {
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], std::int64_t(i));
      }
    }
  }
  EXPECT_EQ(ThreadsToUse(5), 5);
  EXPECT_GE(ThreadsToUse(0), 1);
}

// An exception thrown by one call crosses the threading code (a module's
// C entry in the program) and reaches the caller, whatever the threads.
TEST(RunInParallel, AnExceptionReachesTheCaller) {
  for (const int threads : {1, 4}) {
    EXPECT_THROW(RunInParallel(100, threads,
                               [](std::int64_t i) {
                                 if (i == 37) throw std::runtime_error("set 37");
                               }),
                 std::runtime_error)
        << threads;
  }
}

}  // namespace
}  // namespace zarnel
