#include "uncertainty/parallel_sets.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace zarnel {

int ThreadsToUse(int threads) {
  return threads > 0 ? threads : std::max(1, tbb::info::default_concurrency());
}

Status ForEachSet(std::uint64_t count, int threads,
                  const std::function<Status(std::uint64_t)>& work, SetListener* listener) {
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  // The lowest set that failed so far: sets above it need not run, sets
  // below it still do, so that the error reported is always the lowest.
  std::atomic<std::uint64_t> failed{kNone};
  std::mutex mutex;  // guards `error`, `done` and the listener
  std::optional<Error> error;
  std::uint64_t done = 0;
  tbb::task_arena arena(ThreadsToUse(threads));
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, count, 1),
                      [&](const tbb::blocked_range<std::uint64_t>& range) {
                        for (std::uint64_t i = range.begin(); i != range.end(); ++i) {
                          if (i > failed.load()) return;
                          Status status;
                          try {
                            status = work(i);
                          } catch (const std::exception& e) {
                            // A failure deep in a library (memory, a
                            // distribution's domain) ends this set, not
                            // the program.
                            status = InputProblem(
                                "", 0, "set " + std::to_string(i) + " failed: " + e.what());
                          }
                          std::lock_guard<std::mutex> lock(mutex);
                          if (!status && i < failed.load()) {
                            failed.store(i);
                            error = status.error();
                          }
                          ++done;
                          if (listener) listener->SetsDone(done, count);
                        }
                      });
  });
  if (error) return *error;
  return {};
}

}  // namespace zarnel
