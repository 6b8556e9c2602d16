#include "uncertainty/parallel_sets.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "solver/parallel.h"

namespace zarnel {

Status ForEachSet(std::uint64_t count, int threads,
                  const std::function<Status(std::uint64_t)>& work, SetListener* listener) {
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  // The lowest set that failed so far: sets above it need not run, sets
  // below it still do, so that the error reported is always the lowest.
  std::atomic<std::uint64_t> failed{kNone};
  std::mutex mutex;  // guards `error`, `done` and the listener
  std::optional<Error> error;
  std::uint64_t done = 0;
  RunInParallel(static_cast<std::int64_t>(count), ThreadsToUse(threads), [&](std::int64_t set) {
    const auto i = static_cast<std::uint64_t>(set);
    if (i > failed.load()) return;
    Status status;
    try {
      status = work(i);
    } catch (const std::exception& e) {
      // A failure deep in a library (memory, a distribution's domain) ends
      // this set, not the program.
      status = InputProblem("", 0, "set " + std::to_string(i) + " failed: " + e.what());
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (!status && i < failed.load()) {
      failed.store(i);
      error = status.error();
    }
    ++done;
    if (listener) listener->SetsDone(done, count);
  });
  if (error) return *error;
  return {};
}

}  // namespace zarnel
