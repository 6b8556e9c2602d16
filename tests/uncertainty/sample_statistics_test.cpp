#include "uncertainty/sample_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarnel {
namespace {

TEST(SampleStatistics, QuantileIsHyndmanFanTypeSeven) {
  // Reference values: R's quantile(x, p, type = 7) (numpy's default
  // "linear" is the same definition), worked by hand from
  // h = (n - 1) p, x[floor h] + (h - floor h)(x[floor h + 1] - x[floor h]).
  const std::vector<double> four = {1, 2, 3, 10};
  const std::vector<double> one = {5};
  struct Case {
    const std::vector<double>* sorted;
    double p;
    double expected;
  } cases[] = {
      {&four, 0, 1},       {&four, 1, 10},        {&four, 0.5, 2.5}, {&four, 0.25, 1.75},
      {&four, 0.75, 4.75}, {&four, 0.9, 7.9},     {&one, 0.025, 5},  {&one, 0.975, 5},
      {&four, 1.0 / 3, 2}, {&four, 0.975, 9.475},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SortedQuantile(*c.sorted, c.p), c.expected, 1e-12) << c.p;
  }
}

TEST(SampleStatistics, SelectedPercentilesAreThoseOfTheSortedValues) {
  // Values with ties and a spread of sizes, for n from 1 to 60.
  for (std::size_t n = 1; n <= 60; ++n) {
    std::vector<double> values;
    for (std::size_t i = 0; i < n; ++i)
      values.push_back(static_cast<double>((i * 7919) % 13) * std::pow(10.0, double(i % 5) - 2));
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const Band band = BandOf(values);
    for (std::size_t q = 0; q < kBandProbabilities.size(); ++q) {
      EXPECT_EQ(band.percentiles[q], SortedQuantile(sorted, kBandProbabilities[q]))
          << n << " " << kBandProbabilities[q];
    }
  }
}

TEST(SampleStatistics, BandsCsvLines) {
  // Three sets, one time, two columns: X:A over {1, 4, 2.5} gives
  // P_p = 1 + 1.5 (2p) below the median, 2.5 + 1.5 (2p - 1) above it, the
  // mean 2.5 and uf sqrt(3.925 / 1.075); the second column over {0, 0, 2}
  // has P2.5 = 0 and so no uncertainty factor.
  SampleSlice whole;
  whole.run.title = "t";
  whole.run.sets = 3;
  whole.run.columns = {"X:A", "X:\"B\",C"};
  whole.run.times_d = {0.5};
  whole.first = 0;
  whole.last = 3;
  whole.outputs = {1, 0, 4, 0, 2.5, 2};
  Result<SampleBands> bands = BandsOf(whole, 1);
  ASSERT_TRUE(bands);
  EXPECT_EQ(BandsCsv(*bands),
            "time_d,column,p2.5,p5,p25,p50,p75,p95,p97.5,mean,uf\n"
            "0.5,X:A,1.075,1.15,1.75,2.5,3.25,3.8499999999999996,3.925,2.5,1.9108016094554856\n"
            "0.5,\"X:\"\"B\"\",C\",0,0,0,0,1,1.7999999999999998,1.9,0.6666666666666666,\n");
}

TEST(SampleStatistics, MeanIsCompensated) {
  // 1 + 1e-16 x 10000 in that order: a plain sum loses every small term;
  // the compensated mean is (1 + 1e-12) / 10001.
  SampleSlice whole;
  whole.run.sets = 10001;
  whole.run.columns = {"c"};
  whole.run.times_d = {1};
  whole.last = 10001;
  whole.outputs.assign(10001, 1e-16);
  whole.outputs[0] = 1;
  Result<SampleBands> bands = BandsOf(whole, 2);
  ASSERT_TRUE(bands);
  EXPECT_DOUBLE_EQ(bands->bands[0].mean, (1 + 1e-12) / 10001);
}

TEST(SampleStatistics, SamplesCsvHasARowPerSetAndTime) {
  SampleSlice slice;
  slice.run.parameters = {"A->B", "f"};
  slice.run.columns = {"X:A"};
  slice.run.times_d = {1, 2};
  slice.first = 5;
  slice.last = 6;
  slice.values = {0.25, 3};
  slice.outputs = {0.5, 0.125};
  EXPECT_EQ(SamplesCsv(slice),
            "set,time_d,A->B,f,X:A\n"
            "5,1,0.25,3,0.5\n"
            "5,2,0.25,3,0.125\n");
}

}  // namespace
}  // namespace zarnel
