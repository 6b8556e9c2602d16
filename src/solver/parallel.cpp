#include "solver/parallel.h"

#include <string>
#include <string_view>

#include "text/program_module.h"

// Present when the threading code is linked into this program.
extern "C" const zarnel::ParallelFunctions* ZarnelParallelFunctions() __attribute__((weak));

namespace zarnel {

namespace {

Result<const ParallelFunctions*> LoadModule() {
  Result<void*> entry =
      OpenProgramModule("the threading module", kParallelModule, "ZarnelParallelFunctions");
  if (!entry) return tl::unexpected(entry.error());
  using Entry = const ParallelFunctions* (*)();
  const ParallelFunctions* functions = reinterpret_cast<Entry>(*entry)();
  if (functions == nullptr || std::string_view(functions->version) != ZARNEL_VERSION) {
    return OutputProblem("", "the threading module " + std::string(kParallelModule) +
                                 " belongs to another version of zarnel");
  }
  return functions;
}

void CallBody(void* context, std::int64_t i) {
  (*static_cast<const std::function<void(std::int64_t)>*>(context))(i);
}

}  // namespace

Result<const ParallelFunctions*> LoadParallel() {
  if (ZarnelParallelFunctions != nullptr) return ZarnelParallelFunctions();
  static const Result<const ParallelFunctions*> loaded = LoadModule();
  return loaded;
}

void RunInParallel(std::int64_t count, int threads, const std::function<void(std::int64_t)>& body) {
  if (threads != 1 && count > 1) {
    if (const Result<const ParallelFunctions*> parallel = LoadParallel(); parallel) {
      (*parallel)->run(count, threads, &CallBody,
                       const_cast<std::function<void(std::int64_t)>*>(&body));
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
