// Entry point of the benchmark executable (one for all bench/*.cpp). The
// heap keeps freed memory, as in the program itself.
#include <benchmark/benchmark.h>

#include "driver/memory_policy.h"

int main(int argc, char** argv) {
  zarnel::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
