// Work spread over threads by TBB's scheduler. TBB lives in a module of
// the program's own (kParallelModule) that is loaded when work first asks
// for more than one thread: loading TBB costs every start about 1 ms, and
// most runs solve small models on one thread. A program that links the
// threading code in (the tests, the benchmarks, the installed library and
// the Python module) uses it directly.
#pragma once

#include <cstdint>
#include <functional>

#include "text/result.h"

namespace zarnel {

struct ParallelFunctions {
  // The version of the program the functions were built with: a module of
  // another version is refused.
  const char* version;
  // Calls `body(context, i)` for every i in [0, count), at once on up to
  // `threads` threads (0: every core), in any order. `body` throws nothing.
  void (*run)(std::int64_t count, int threads, void (*body)(void* context, std::int64_t i),
              void* context);
  // The number of threads that "every core" means.
  int (*default_threads)();
};

// The module's file name.
inline constexpr const char* kParallelModule = "zarnel_threads.so";

// The threading functions: those linked into the program, else those of
// the module, loaded at the first call. The error (no file, a file that
// does not load or belongs to another version) is the same at every call.
Result<const ParallelFunctions*> LoadParallel();

// Calls `body(i)` for every i in [0, count) on up to `threads` threads (0:
// every core), in any order; with one thread (or one call) in order on the
// calling thread, without loading anything. When the threading functions
// cannot be had, the calls run in order on the calling thread: the results
// are the same, only slower. An exception thrown by a call reaches the
// caller.
void RunInParallel(std::int64_t count, int threads, const std::function<void(std::int64_t)>& body);

// The number of threads that `threads` asks for: itself when positive,
// else every core (one when the threading functions cannot be had).
int ThreadsToUse(int threads);

}  // namespace zarnel

// Defined by the threading code (solver/threads); the module's only entry.
extern "C" const zarnel::ParallelFunctions* ZarnelParallelFunctions();
