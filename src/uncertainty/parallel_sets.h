// Work on many parameter sets at once: each set's work on its own, on up
// to a given number of threads (TBB), with the results in set order and
// the same bits whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>

#include "text/result.h"

namespace zarnel {

// Told how far a run has come. The run calls it from one thread at a time
// (never two calls at once), after each set.
class SetListener {
 public:
  virtual ~SetListener() = default;
  // `done` of `total` sets are finished.
  virtual void SetsDone(std::uint64_t done, std::uint64_t total) = 0;
};

// Calls `work(i)` for every i in [0, count) on up to `threads` threads (0:
// every core). Each call must touch only its own results. Returns the error
// of the lowest i that failed (an exception thrown by `work` counts as a
// failure; the sets above it may not have run), or success; `listener`,
// when given, hears after each finished set.
Status ForEachSet(std::uint64_t count, int threads,
                  const std::function<Status(std::uint64_t)>& work, SetListener* listener);

}  // namespace zarnel
