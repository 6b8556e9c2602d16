#include "uncertainty/sample_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace zarnel {
namespace {

// Every point of sets [first, last) of a design of `sets` points.
std::vector<std::vector<double>> Points(SampleMethod method, std::uint64_t sets, int dimensions,
                                        std::uint64_t first, std::uint64_t last) {
  const SampleDesign design(method, sets, 11, dimensions, first, last);
  std::vector<std::vector<double>> points;
  for (std::uint64_t i = first; i < last; ++i) {
    std::vector<double> point(static_cast<std::size_t>(dimensions));
    design.Point(i, point);
    points.push_back(point);
  }
  return points;
}

TEST(SampleDesign, EveryStratumOnceInEveryDimension) {
  // A Latin hypercube of any N; the first 2^m Sobol points (a (0, m, 1)-net
  // in each dimension, which the digital shift keeps).
  struct Case {
    SampleMethod method;
    std::uint64_t sets;
  } cases[] = {{SampleMethod::LatinHypercube, 1},    {SampleMethod::LatinHypercube, 97},
               {SampleMethod::LatinHypercube, 1000}, {SampleMethod::Sobol, 1},
               {SampleMethod::Sobol, 256},           {SampleMethod::Sobol, 4096}};
  for (const Case& c : cases) {
    const auto points = Points(c.method, c.sets, 6, 0, c.sets);
    for (int j = 0; j < 6; ++j) {
      std::set<std::uint64_t> strata;
      for (const auto& point : points) {
        ASSERT_GT(point[j], 0);
        ASSERT_LT(point[j], 1);
        strata.insert(
            static_cast<std::uint64_t>(std::floor(point[j] * static_cast<double>(c.sets))));
      }
      EXPECT_EQ(strata.size(), c.sets) << MethodName(c.method) << " " << c.sets << " dim " << j;
    }
  }
}

TEST(SampleDesign, ASliceHasTheWholeRunsPoints) {
  for (SampleMethod method :
       {SampleMethod::LatinHypercube, SampleMethod::Sobol, SampleMethod::Random}) {
    const auto whole = Points(method, 300, 4, 0, 300);
    const auto slice = Points(method, 300, 4, 123, 211);
    for (std::size_t k = 0; k < slice.size(); ++k) {
      EXPECT_EQ(slice[k], whole[123 + k]) << MethodName(method) << " set " << 123 + k;
    }
  }
}

TEST(SampleDesign, RandomPointsAreUniform) {
  // 20000 points: the mean of each coordinate is 1/2 with a standard error
  // of 0.002; the fraction below 0.1 is 0.1 with 0.0021.
  const auto points = Points(SampleMethod::Random, 20000, 3, 0, 20000);
  for (int j = 0; j < 3; ++j) {
    double sum = 0;
    int below = 0;
    for (const auto& point : points) {
      sum += point[j];
      below += point[j] < 0.1;
    }
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
    EXPECT_NEAR(below / 20000.0, 0.1, 0.01);
  }
}

TEST(SampleDesign, MethodNames) {
  SampleMethod method = SampleMethod::Random;
  EXPECT_TRUE(MethodOfName("sobol", method));
  EXPECT_EQ(method, SampleMethod::Sobol);
  EXPECT_TRUE(MethodOfName("lhs", method));
  EXPECT_EQ(method, SampleMethod::LatinHypercube);
  EXPECT_FALSE(MethodOfName("LHS", method));
  EXPECT_EQ(MethodName(SampleMethod::Random), "random");
}

}  // namespace
}  // namespace zarnel
