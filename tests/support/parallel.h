// Test cases that each start a program and wait for it, run side by side.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <thread>
#include <vector>

namespace zarnel::testing {

// Calls `check` on every element of `cases`, several at a time (at most
// kParallelChecks threads), and returns when all are done. GoogleTest's
// EXPECT_ macros work from any thread; an ASSERT_ ends only the call of
// `check` it is in. `check` must not touch what another case uses.
inline constexpr unsigned kParallelChecks = 8;

template <class Cases, class Check>
void CheckEachAtOnce(const Cases& cases, Check check) {
  const auto count = static_cast<std::size_t>(std::distance(std::begin(cases), std::end(cases)));
  const std::size_t threads = std::min<std::size_t>(
      count, std::max(1u, std::min(kParallelChecks, std::thread::hardware_concurrency())));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) check(*(std::begin(cases) + i));
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace zarnel::testing
