/*
 * Tests SampleSets, which draws the uncertain parameters from a sample design, solves the model
 * for each set and returns a SampleSlice of drawn values and outputs. It also tests BandsOf,
 * ShardRange and the part-file round trip. A one-compartment model checks percentiles and means
 * against bounds from reference_values.py. A two-nuclide chain covers every kind of distribution,
 * intake parameters and a shared factor. Further tests require identical bits for any thread count
 * and any shard split merged in any order, different sets for other methods or seeds, chosen
 * columns, refusals of bad requests, and one listener call per set.
 */
#include "uncertainty/sampling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/toml_model.h"
#include "support/temp_dir.h"
#include "uncertainty/reference_values.h"
#include "uncertainty/sample_parts.h"
#include "uncertainty/sample_statistics.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::ReferenceLines;

// One compartment emptied at a lognormal rate (median 0.2 per day, GSD 2)
// into a sink; a stable nuclide, 1 Bq at 0: A(t) = exp(-k t).
constexpr const char* kOneCompartment = R"(title = "one compartment"
[[nuclide]]
name = "X"
stable = true
compartments = ["A", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 0.2]]
[[intake]]
nuclide = "X"
into = { A = 1 }
amount = 1
[output]
times_d = [1, 3, 10]
[uncertainty.transfers]
"A->Urine" = { lognormal_gsd = 2 }
)";

// A chain of two nuclides with several uncertain parameters of every kind.
constexpr const char* kChain = R"(title = "chain"
[[nuclide]]
name = "P"
half_life_d = 8
daughters = [{ name = "D", branching = 0.9 }]
compartments = ["Gut", "Blood", "Bone", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["Gut", "Blood", 0.5], ["Gut", "Feces", 1], ["Blood", "Bone", 0.3],
             ["Blood", "Urine", 2], ["Bone", "Blood", 0.01]]
[[nuclide]]
name = "D"
half_life_d = 3
compartments = ["Gut", "Blood", "Bone", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["Gut", "Blood", 0.5], ["Gut", "Feces", 1], ["Blood", "Bone", 0.3],
             ["Blood", "Urine", 2], ["Bone", "Blood", 0.02]]
[[intake]]
nuclide = "P"
into = { Gut = 0.8, Blood = 0.2 }
amount = 100
[output]
grid = { from_d = 0.1, to_d = 100, per_decade = 5 }
[uncertainty.transfers]
"P:Gut->Blood" = { triangular = [0.1, 0.5, 0.9] }
"P:Bone->Blood" = { lognormal_gsd = 1.8, truncate = [0.002, 0.05] }
[uncertainty.intakes]
"intake[0].amount" = { lognormal_gsd = 1.3 }
"intake[0].into.Blood" = { uniform = [0.1, 0.3] }
[uncertainty.shared]
Excretion = { lognormal_gsd = 1.5, transfers = ["P:Blood->Urine", "D:Blood->Urine"] }
)";

// Parses the text under the name m.toml and returns only its ChainModel; the model's uncertainty
// table travels with it to SampleSets.
ChainModel ModelOf(const char* text) {
  Result<TomlModel> read = ParseTomlModel(text, "m.toml");
  EXPECT_TRUE(read) << read.error().Text();
  return read->model;
}

// Seed 7 and producer "test" are fixed, so requests differ only in sets, method and threads. The
// shard fields keep their defaults, which give the whole run, as BandsOf accepts the result.
SampleRequest Request(std::uint64_t sets, SampleMethod method, int threads) {
  SampleRequest request;
  request.sets = sets;
  request.seed = 7;
  request.method = method;
  request.threads = threads;
  request.producer = "test";
  return request;
}

TEST(Sampling, PercentilesOfALognormalRateLieWhereTheClosedFormPutsThem) {
  // Reference: reference_values.py gives, for each time and percentile, the
  // retention at the rates that bound the sample's stratum (the bound is
  // exact for one point per stratum, not statistical). The slack 1e-12
  // covers the solver's and the interpolation's rounding.
  const ChainModel model = ModelOf(kOneCompartment);
  struct Case {
    SampleMethod method;
    std::uint64_t sets;
  } cases[] = {{SampleMethod::LatinHypercube, 1000}, {SampleMethod::Sobol, 1024}};
  for (const Case& c : cases) {
    Result<SampleSlice> whole = SampleSets(model, Request(c.sets, c.method, 2), nullptr);
    ASSERT_TRUE(whole) << whole.error().Text();
    Result<SampleBands> bands = BandsOf(*whole, 2);
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->columns[0], "X:A");
    int checked = 0;
    // Each percentile line holds sets, time, probability, low bound and high bound; lines for the
    // other run size are skipped.
    for (const auto& line : ReferenceLines("percentile")) {
      if (std::stoull(line[0]) != c.sets) continue;
      const double t = std::stod(line[1]), p = std::stod(line[2]);
      const double low = std::stod(line[3]), high = std::stod(line[4]);
      std::size_t time = 0;
      while (bands->times_d[time] != t) ++time;
      std::size_t q = 0;
      while (kBandProbabilities[q] != p) ++q;
      const double value = bands->At(time, 0).percentiles[q];
      EXPECT_GE(value, low * (1 - 1e-12)) << MethodName(c.method) << " t " << t << " p " << p;
      EXPECT_LE(value, high * (1 + 1e-12)) << MethodName(c.method) << " t " << t << " p " << p;
      ++checked;
    }
    // 3 output times x 7 band probabilities for each run size.
    EXPECT_EQ(checked, 21);
    // With one point in each of the N strata, the mean of a monotone
    // function of u lies between its lower and upper Riemann sums, as does
    // the exact mean; they differ by (f(0) - f(1)) / N, at most 1 / N here
    // (0 < A(t) < 1).
    for (const auto& line : ReferenceLines("mean")) {
      const double t = std::stod(line[0]), mean = std::stod(line[1]);
      std::size_t time = 0;
      while (bands->times_d[time] != t) ++time;
      EXPECT_NEAR(bands->At(time, 0).mean, mean, 1.0 / static_cast<double>(c.sets))
          << MethodName(c.method) << " " << t;
      const Band& band = bands->At(time, 0);
      // The uncertainty factor is sqrt(P97.5 / P2.5); percentiles[6] and [0] are the last and
      // first of the seven band probabilities.
      EXPECT_DOUBLE_EQ(band.uncertainty_factor,
                       std::sqrt(band.percentiles[6] / band.percentiles[0]));
    }
  }
}

TEST(Sampling, DrawnValuesFollowTheirDistributions) {
  // The median of the drawn values is the distribution's median: for the
  // lognormal factor and amount the model's value, for the triangular rate
  // [0.1, 0.5, 0.9] 0.5, for the uniform fraction 0.2; the truncated rate
  // never leaves [0.002, 0.05]. A Latin hypercube of 999 sets puts the
  // sample median within one stratum (1/999 in probability) of it.
  const ChainModel model = ModelOf(kChain);
  // With 999 sets the median is values[499], the middle of the sorted draws.
  Result<SampleSlice> whole =
      SampleSets(model, Request(999, SampleMethod::LatinHypercube, 3), nullptr);
  ASSERT_TRUE(whole) << whole.error().Text();
  // Parameters come in the order transfers, intakes, shared, each as the TOML lists them; the
  // shared Excretion factor counts once, however many transfers it names.
  ASSERT_EQ(whole->run.parameters,
            (std::vector<std::string>{"P:Gut->Blood", "P:Bone->Blood", "intake[0].amount",
                                      "intake[0].into.Blood", "Excretion"}));
  const std::size_t d = 5;
  for (std::size_t p = 0; p < d; ++p) {
    std::vector<double> values;
    // Values are stored set by set: set i's d = 5 parameters sit at i d to i d + 4.
    for (std::uint64_t i = 0; i < whole->Sets(); ++i) values.push_back(whole->values[i * d + p]);
    std::sort(values.begin(), values.end());
    const double median = values[499];
    // These are the model's Bone->Blood rate 0.01 and amount 100 for the lognormals, the
    // triangular mode 0.5, the uniform midpoint 0.2, and 1 for the Excretion factor.
    const double expected[] = {0.5, 0.01, 100, 0.2, 1};
    // Width of the central stratum around each median, in value.
    const double slack[] = {0.001, 0.0001, 0.1, 0.0003, 0.002};
    EXPECT_NEAR(median, expected[p], slack[p]) << whole->run.parameters[p];
    // Parameter 1 is the truncated P:Bone->Blood rate.
    if (p == 1) {
      EXPECT_GE(values.front(), 0.002);
      EXPECT_LE(values.back(), 0.05);
    }
  }
}

TEST(Sampling, AnyThreadsAndShardsGiveTheSameBits) {
  const ChainModel model = ModelOf(kChain);
  for (SampleMethod method :
       {SampleMethod::LatinHypercube, SampleMethod::Sobol, SampleMethod::Random}) {
    // 101 sets split unevenly over 8 threads and over 4 shards (25, 25, 25, 26), so block edges
    // are exercised.
    Result<SampleSlice> one = SampleSets(model, Request(101, method, 1), nullptr);
    Result<SampleSlice> eight = SampleSets(model, Request(101, method, 8), nullptr);
    ASSERT_TRUE(one && eight);
    EXPECT_EQ(one->values, eight->values) << MethodName(method);
    EXPECT_EQ(one->outputs, eight->outputs) << MethodName(method);
    // Four shards through their part files, merged in another order.
    std::vector<SampleSlice> parts;
    std::vector<std::string> names;
    // The shards run out of order and each passes through SamplePartBytes and ReadSamplePart, so
    // the merge must reorder them and the file format is on the path.
    for (int shard : {3, 1, 4, 2}) {
      SampleRequest request = Request(101, method, 2);
      request.shard = shard;
      request.shards = 4;
      Result<SampleSlice> part = SampleSets(model, request, nullptr);
      ASSERT_TRUE(part);
      Result<SampleSlice> read = ReadSamplePart(SamplePartBytes(*part), "p");
      ASSERT_TRUE(read) << read.error().Text();
      parts.push_back(*read);
      names.push_back("part" + std::to_string(shard));
    }
    Result<SampleSlice> merged = MergeSampleParts(parts, names);
    ASSERT_TRUE(merged) << merged.error().Text();
    EXPECT_EQ(merged->values, one->values) << MethodName(method);
    EXPECT_EQ(merged->outputs, one->outputs) << MethodName(method);
    // BandsOf run with 1, 8 and 3 threads must give identical CSV text.
    const std::string csv = BandsCsv(*BandsOf(*one, 1));
    EXPECT_EQ(BandsCsv(*BandsOf(*eight, 8)), csv);
    EXPECT_EQ(BandsCsv(*BandsOf(*merged, 3)), csv);
    EXPECT_EQ(SamplesCsv(*merged), SamplesCsv(*one));
  }
}

// The Latin hypercube and Sobol designs, and seeds 7 and 8, must give different values. The model
// digest is not empty and depends on the model, not on the seed.
TEST(Sampling, MethodsAndSeedsGiveDifferentSets) {
  const ChainModel model = ModelOf(kChain);
  Result<SampleSlice> lhs =
      SampleSets(model, Request(20, SampleMethod::LatinHypercube, 1), nullptr);
  Result<SampleSlice> sobol = SampleSets(model, Request(20, SampleMethod::Sobol, 1), nullptr);
  SampleRequest other = Request(20, SampleMethod::LatinHypercube, 1);
  other.seed = 8;
  Result<SampleSlice> reseeded = SampleSets(model, other, nullptr);
  ASSERT_TRUE(lhs && sobol && reseeded);
  EXPECT_NE(lhs->values, sobol->values);
  EXPECT_NE(lhs->values, reseeded->values);
  EXPECT_NE(lhs->run.model_digest, "");
  EXPECT_EQ(lhs->run.model_digest, reseeded->run.model_digest);
}

TEST(Sampling, ColumnsCanBeChosen) {
  const ChainModel model = ModelOf(kChain);
  SampleRequest request = Request(4, SampleMethod::Random, 1);
  // "body" with no nuclide prefix becomes one column per nuclide, in nuclide order; a prefixed
  // name stays a single column.
  request.columns = {"body", "P:urine_24h"};
  Result<SampleSlice> slice = SampleSets(model, request, nullptr);
  ASSERT_TRUE(slice) << slice.error().Text();
  EXPECT_EQ(slice->run.columns, (std::vector<std::string>{"P:body", "D:body", "P:urine_24h"}));
  // Width is columns times output times, and outputs hold Width entries per set.
  EXPECT_EQ(slice->Width(), 3 * slice->run.times_d.size());
  EXPECT_EQ(slice->outputs.size(), 4 * slice->Width());
}

TEST(Sampling, ShardsSplitTheSetsEvenly) {
  struct Case {
    std::uint64_t sets;
    int shard, shards;
    std::uint64_t first, last;
  } cases[] = {{10, 1, 3, 0, 3},
               {10, 2, 3, 3, 6},
               {10, 3, 3, 6, 10},
               {7, 7, 7, 6, 7},
               {5, 1, 1, 0, 5},
               {kMaxSets, 2, 2, kMaxSets / 2, kMaxSets},
               {kMaxSets, 1000000007, 1000000007, kMaxSets - kMaxSets / 1000000007 - 1, kMaxSets}};
  for (const Case& c : cases) {
    // Shard k of n covers [floor(N (k - 1) / n), floor(N k / n)): 10 over 3 gives 3, 3 and 4, the
    // last taking the remainder. For kMaxSets over 1000000007 shards the last shard starts at N -
    // floor(N / n) - 1, the exact floor.
    const auto [first, last] = ShardRange(c.sets, c.shard, c.shards);
    EXPECT_EQ(first, c.first) << c.sets << " " << c.shard << "/" << c.shards;
    EXPECT_EQ(last, c.last) << c.sets << " " << c.shard << "/" << c.shards;
  }
}

TEST(Sampling, Refusals) {
  const ChainModel model = ModelOf(kChain);
  // The chain with its uncertainty cleared, which must be refused.
  ChainModel certain = model;
  certain.uncertainty = {};
  struct Case {
    const ChainModel* model;
    SampleRequest request;
    const char* message;
  };
  SampleRequest none = Request(0, SampleMethod::LatinHypercube, 1);
  SampleRequest too_many = Request(kMaxSets + 1, SampleMethod::LatinHypercube, 1);
  SampleRequest shard = Request(10, SampleMethod::LatinHypercube, 1);
  // Shard 5 of 4 does not exist, and 4 shards for 3 sets would leave a shard without sets.
  shard.shard = 5;
  shard.shards = 4;
  SampleRequest shards = Request(3, SampleMethod::LatinHypercube, 1);
  shards.shards = 4;
  SampleRequest column = Request(3, SampleMethod::LatinHypercube, 1);
  column.columns = {"P:body", "nothing"};
  const Case cases[] = {
      {&certain, Request(10, SampleMethod::LatinHypercube, 1), "has no [uncertainty] table"},
      {&model, none, "the number of sets must be 1 to"},
      {&model, too_many, "the number of sets must be 1 to"},
      {&model, shard, "shard 5/4 does not exist"},
      {&model, shards, "4 shards for 3 sets"},
      {&model, column, "no column nothing in the results"},
  };
  for (const Case& c : cases) {
    Result<SampleSlice> slice = SampleSets(*c.model, c.request, nullptr);
    ASSERT_FALSE(slice) << c.message;
    EXPECT_THAT(slice.error().message, HasSubstr(c.message));
  }
  // Half a run samples successfully, but BandsOf refuses it because the bands need every set.
  Result<SampleSlice> part = SampleSets(
      model,
      [] {
        SampleRequest r = Request(10, SampleMethod::Random, 1);
        r.shard = 2;
        r.shards = 2;
        return r;
      }(),
      nullptr);
  ASSERT_TRUE(part);
  Result<SampleBands> bands = BandsOf(*part, 1);
  ASSERT_FALSE(bands);
  EXPECT_THAT(bands.error().message, HasSubstr("shard 2/2 holds only part of the run"));
}

TEST(Sampling, ListenerHearsEverySet) {
  // With 4 threads, SetsDone must still come once per set, with done strictly rising and of equal
  // to the run size.
  struct Counter : SetListener {
    std::uint64_t calls = 0, last = 0, total = 0;
    void SetsDone(std::uint64_t done, std::uint64_t of) override {
      ++calls;
      EXPECT_GT(done, last);  // one call at a time, counting up
      last = done;
      total = of;
    }
  } counter;
  const ChainModel model = ModelOf(kChain);
  ASSERT_TRUE(SampleSets(model, Request(37, SampleMethod::Random, 4), &counter));
  // One call per set, the last reporting 37 of 37.
  EXPECT_EQ(counter.calls, 37u);
  EXPECT_EQ(counter.last, 37u);
  EXPECT_EQ(counter.total, 37u);
}

}  // namespace
}  // namespace zarnel
