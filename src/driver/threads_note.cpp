#include "driver/threads_note.h"

#include <ostream>

#include "solver/parallel.h"

namespace zarnel {

void SayWhenThreadsAreMissing(int threads, std::ostream& err) {
  if (threads == 1) return;
  if (const Result<const ParallelFunctions*> parallel = LoadParallel(); !parallel) {
    err << "zarnel: on one thread: " << parallel.error().message << '\n';
  }
}

}  // namespace zarnel
