// Models at the bounds of the model input (model/input_limits.h) run to the
// end with nothing but finite numbers in the result rows.
#include "model/input_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/solver.h"
#include "support/solver_harness.h"

namespace zarnel {
namespace {

using testing::BuildModel;
using testing::Lines;
using testing::ModelLayout;
using testing::RunSolver;

constexpr double kLn2 = 0.6931471;

// Rows of a result file (the solver's lines after the column-header line)
// that hold anything but the characters of number fields (an "Inf" or a
// "NaN" above all).
std::vector<std::string> NonNumericRows(const std::string& file) {
  std::vector<std::string> bad;
  const std::vector<std::string> lines = Lines(file);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(" 0123456789.E+-") != std::string::npos) bad.push_back(lines[i]);
  }
  return bad;
}

// `count` compartments c1, c2, ... with the given Ao and Po, each feeding
// the next at `rate`, the last one feeding "urine".
ModelLayout Chain(int count, double Ao, double Po, double rate) {
  ModelLayout layout;
  for (int i = 1; i <= count; ++i) layout.compartments.push_back({"c" + std::to_string(i), Ao, Po});
  layout.compartments.push_back({"urine", 0, 0});
  for (int i = 1; i < count; ++i)
    layout.transfers.push_back({"c" + std::to_string(i), "c" + std::to_string(i + 1), rate});
  layout.transfers.push_back({"c" + std::to_string(count), "urine", rate});
  return layout;
}

TEST(SolveKinetics, ModelsAtTheInputLimitsGiveFiniteRows) {
  struct Case {
    const char* what;
    ModelLayout layout;
    std::size_t rows;  // rows expected in each result file, the time-0 row included
  };
  // The most activity for the longest time: 67 compartments that keep all
  // they get, fed for a million of the longest steps.
  ModelLayout most = Chain(67, kMaxModelValue, kMaxModelValue, 0);
  most.ChronicIntake = 1e300;
  most.step_sizes = {kMaxStepSize, kMaxStepSize, kMaxStepSize, kMaxStepSize, kMaxStepSize};
  most.times = {1e35, 0.99e36};
  // The largest inflow rates: the shortest steps, the fastest transfers,
  // the shortest half-life.
  ModelLayout fastest = Chain(67, kMaxModelValue, kMaxModelValue, kMaxModelValue);
  fastest.ChronicIntake = 1;
  fastest.DecayConstant = kLn2 / kMinThalf;
  fastest.step_sizes = {kMinStepSize, kMinStepSize, kMinStepSize, kMinStepSize, kMinStepSize};
  fastest.times = {1e-29, 1e-28};
  // The largest removal over one step: the fastest rates and the shortest
  // half-life over the longest steps.
  ModelLayout longest = Chain(67, kMaxModelValue, kMaxModelValue, kMaxModelValue);
  longest.ChronicIntake = 1e300;
  longest.DecayConstant = kLn2 / kMinThalf;
  longest.step_sizes = {kMaxStepSize, kMaxStepSize, kMaxStepSize, kMaxStepSize, kMaxStepSize};
  longest.times = {1e30, 1e31, 1e32};
  const Case cases[] = {
      {"most activity", most, 3},
      {"fastest", fastest, 3},
      {"longest removal", longest, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = BuildModel(c.layout);
    auto run = RunSolver(*model, SolveKinetics);
    EXPECT_EQ(Lines(run->act).size(), c.rows + 1);
    EXPECT_EQ(NonNumericRows(run->act), std::vector<std::string>{});
    EXPECT_EQ(NonNumericRows(run->u50), std::vector<std::string>{});
    EXPECT_EQ(NonNumericRows(run->ext), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zarnel
