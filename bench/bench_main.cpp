// Entry point of the benchmark executable (one for all bench/*.cpp).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
