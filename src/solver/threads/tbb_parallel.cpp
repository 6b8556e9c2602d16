// The threading module: RunInParallel's work on TBB's scheduler.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>

#include "solver/parallel.h"

namespace zarnel {

namespace {

void Run(std::int64_t count, int threads, void (*body)(void* context, std::int64_t i),
         void* context) {
  // Grains of one call: the calls are large (a block product, a parameter
  // set) and of uneven size, so TBB balances them one by one.
  auto run = [&] {
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1),
                      [&](const tbb::blocked_range<std::int64_t>& range) {
                        for (std::int64_t i = range.begin(); i < range.end(); ++i) {
                          body(context, i);
                        }
                      });
  };
  if (threads <= 0) {
    run();
  } else {
    tbb::task_arena arena(threads);
    arena.execute(run);
  }
}

int DefaultThreads() { return std::max(1, tbb::info::default_concurrency()); }

const ParallelFunctions kFunctions = {ZARNEL_VERSION, &Run, &DefaultThreads};

}  // namespace

}  // namespace zarnel

extern "C" const zarnel::ParallelFunctions* ZarnelParallelFunctions() {
  return &zarnel::kFunctions;
}
