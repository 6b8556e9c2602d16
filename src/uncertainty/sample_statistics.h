// Percentile bands over the sets of a whole sampling run, and the CSV texts
// of a run.
//
// Percentiles are Hyndman and Fan's type 7 (the default of R and of numpy):
// for the n values of one result sorted ascending, x[0] <= ... <= x[n-1],
// the p-quantile is x[j] + g (x[j+1] - x[j]) with h = (n - 1) p, j = floor(h),
// g = h - j (x[j] when g = 0). The mean is the sum in set order
// (compensated, Neumaier) over n. The uncertainty factor is
// sqrt(P97.5 / P2.5), none where P2.5 is 0.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "text/result.h"
#include "uncertainty/sampling.h"

namespace zarnel {

// The percentiles of a band row, as fractions.
inline constexpr std::array<double, 7> kBandProbabilities = {0.025, 0.05, 0.25, 0.5,
                                                             0.75,  0.95, 0.975};

// The type-7 p-quantile of `sorted` (ascending, not empty); p in [0, 1].
double SortedQuantile(std::span<const double> sorted, double p);

// One result at one time over the whole sample.
struct Band {
  std::array<double, 7> percentiles{};  // at kBandProbabilities
  double mean = 0;
  double uncertainty_factor = 0;  // sqrt(P97.5 / P2.5); 0 where P2.5 is 0 (none)
};

struct SampleBands {
  std::string title;
  std::vector<double> times_d;
  std::vector<std::string> columns;
  std::vector<Band> bands;  // time by time, column by column within a time
  const Band& At(std::size_t time, std::size_t column) const {
    return bands[time * columns.size() + column];
  }
};

// The band of the values of one result over every set (not empty); the
// values are reordered.
Band BandOf(std::vector<double>& values);

// The bands of a whole run (the error says when `whole` is a part only),
// computed on up to `threads` threads (0: every core), the same bits for
// any number.
Result<SampleBands> BandsOf(const SampleSlice& whole, int threads);

// The bands as CSV: the header
// "time_d,column,p2.5,p5,p25,p50,p75,p95,p97.5,mean,uf", then one row per
// time and column (times ascending, columns in their order within a time);
// numbers as the shortest text that reads back to the same double, uf
// empty where there is none.
std::string BandsCsv(const SampleBands& bands);

// Every set of `slice` as CSV: the header "set,time_d", the parameters'
// names, the columns' names; then one row per set and output time.
std::string SamplesCsv(const SampleSlice& slice);

}  // namespace zarnel
