#include "solver/parallel.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "text/program_module.h"

// Present when the threading code is linked into this program.
extern "C" const zarnel::ParallelFunctions* ZarnelParallelFunctions() __attribute__((weak));

namespace zarnel {

namespace {

// A call's context: the body, and the first exception a call threw. No
// exception leaves CallBody: the threading module has a C++ run-time of its
// own (TBB's), which must not unwind or hold this program's exceptions;
// the caller rethrows it once every call has returned.
struct Calls {
  const std::function<void(std::int64_t)>* body;
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr first;
};

void CallBody(void* context, std::int64_t i) {
  Calls& calls = *static_cast<Calls*>(context);
  if (calls.failed.load()) return;  // the rest need not run
  try {
    (*calls.body)(i);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(calls.mutex);
    if (!calls.first) calls.first = std::current_exception();
    calls.failed.store(true);
  }
}

}  // namespace

Result<const ParallelFunctions*> LoadParallel() {
  if (ZarnelParallelFunctions != nullptr) return ZarnelParallelFunctions();
  static const Result<const ParallelFunctions*> loaded = LoadProgramModule<ParallelFunctions>(
      "the threading module", kParallelModule, "ZarnelParallelFunctions", ZARNEL_VERSION);
  return loaded;
}

void RunInParallel(std::int64_t count, int threads, const std::function<void(std::int64_t)>& body) {
  if (threads != 1 && count > 1) {
    if (const Result<const ParallelFunctions*> parallel = LoadParallel(); parallel) {
      Calls calls;
      calls.body = &body;
      (*parallel)->run(count, threads, &CallBody, &calls);
      if (calls.first) std::rethrow_exception(calls.first);
      return;
    }
  }
  for (std::int64_t i = 0; i < count; ++i) body(i);
}

int ThreadsToUse(int threads) {
  if (threads > 0) return threads;
  const Result<const ParallelFunctions*> parallel = LoadParallel();
  return parallel ? (*parallel)->default_threads() : 1;
}

}  // namespace zarnel
