// Cost of the number conversions on values of the size of result rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "text/number_text.h"

namespace {

// Draws 4096 values, each a mantissa in [1, 10) times a power of ten from 1e-30 to 1e10 (for
// example 3.2e-12), with a fixed seed so every run converts the same values.
std::vector<double> ResultValues() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 10);
  std::vector<double> values(4096);
  for (double& v : values) v = mantissa(random) * std::pow(10.0, exponent(random));
  return values;
}

void BM_FormatFieldResultColumn(benchmark::State& state) {
  const std::vector<double> values = ResultValues();
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps with i & 4095, which works because 4096 is a power of two; for example, the
    // 4097th iteration reads values[0] again.
    benchmark::DoNotOptimize(zarnel::FormatField("##.####^^^^", values[i++ & 4095]));
  }
}
BENCHMARK(BM_FormatFieldResultColumn);

void BM_NumberText(benchmark::State& state) {
  const std::vector<double> values = ResultValues();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zarnel::NumberText(values[i++ & 4095]));
}
BENCHMARK(BM_NumberText);

void BM_TextToNumber(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are made before the timed loop, so only TextToNumber is measured.
  for (double v : ResultValues()) texts.push_back(zarnel::FormatField("##.####^^^^", v));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zarnel::TextToNumber(texts[i++ & 4095]));
}
BENCHMARK(BM_TextToNumber);

}  // namespace
