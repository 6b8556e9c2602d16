#include "solver/reference_solver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/solver_harness.h"

namespace zarnel {
namespace {

using testing::BuildModel;
using testing::ModelLayout;
using testing::RunSolver;

// 67 ordinary compartments in groups of up to three members, then excreta,
// feces and urine; 200 distinct transfers with rates from 1e-4 to 1e4 per
// day (so every branch of the step occurs), feedback to lower numbers
// included; a chronic intake into a few compartments that ends mid-run; a
// step schedule from 0.001 to 10 days.
ModelLayout RandomModel(unsigned seed) {
  std::mt19937 random(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  ModelLayout layout;
  std::vector<std::string> names;
  for (int i = 1; i <= 67; ++i) {
    std::string name = "c" + std::to_string((i + 2) / 3);
    if (i % 3 != 0) name += "_" + std::to_string(i % 3);
    names.push_back(name);
    const double Ao = i % 5 == 0 ? uniform(0, 1) : 0;
    const double Po = i % 11 == 1 ? uniform(0, 2) : 0;
    layout.compartments.push_back({name, Ao, Po});
  }
  for (const char* name : {"excreta", "feces", "urine"}) {
    names.push_back(name);
    layout.compartments.push_back({name, 0, 0});
  }
  std::vector<std::vector<bool>> used(70, std::vector<bool>(70, false));
  while (layout.transfers.size() < 200) {
    const int from = static_cast<int>(uniform(0, 67));
    const int to = static_cast<int>(uniform(0, 70));
    if (from == to || used[from][to]) continue;
    used[from][to] = true;
    layout.transfers.push_back({names[from], names[to], std::pow(10.0, uniform(-4, 4))});
  }
  layout.DecayConstant = 0.6931471 / 30;
  layout.ChronicIntake = 2.5;
  layout.step_sizes = {0.001, 0.01, 0.1, 1, 10};
  layout.step_bounds = {50, 100, 150, 300};
  for (double t = 0.01; t < 1000; t *= 1.2) layout.times.push_back(t);
  return layout;
}

// Branches and cases the random model does not reach on purpose: a removal
// so slow that the series applies, a compartment with no removal at all, an
// excretion compartment with an outflow, a compartment that empties and is
// refilled later, decay-free run, lung groups and the bladder.
ModelLayout EdgeModel() {
  ModelLayout layout;
  layout.compartments = {{"ai", 1, 0},         {"bbe-gel_1", 0.5, 0}, {"bbe-gel_2", 0, 0},
                         {"slow", 0.2, 0.1},   {"store", 0, 0},       {"ub_cont", 0, 0},
                         {"lli_cont", 0.3, 0}, {"late", 0, 0},        {"excreta", 0.1, 0},
                         {"urine", 0, 0}};
  layout.transfers = {
      {"ai", "bbe-gel_2", 1e3}, {"bbe-gel_1", "lli_cont", 2}, {"bbe-gel_2", "ai", 0.5},
      {"slow", "store", 1e-13}, {"lli_cont", "excreta", 1.5}, {"excreta", "late", 1e-3},
      {"late", "ub_cont", 40},  {"ub_cont", "urine", 12},     {"store", "bbe-gel_1", 1e-12}};
  layout.ChronicIntake = 0.75;
  layout.step_sizes = {0.25, 0.05, 1, 3, 0.5};
  layout.step_bounds = {4, 30, 60, 70};
  layout.times = {0.25, 0.3, 1, 2, 5, 10, 30, 60, 100, 200, 400, 1000};
  return layout;
}

// Runs both solvers on their own copy of the model and requires the same
// files, rows and final state, bit for bit.
void ExpectIdentical(const ModelLayout& layout, const char* what) {
  auto fast = BuildModel(layout);
  auto plain = BuildModel(layout);
  auto a = RunSolver(*fast, SolveKinetics);
  auto b = RunSolver(*plain, SolveKineticsStraightforward);
  EXPECT_GT(a->act.size(), 0u) << what;
  EXPECT_EQ(a->log, b->log) << what;
  EXPECT_EQ(a->act, b->act) << what;
  EXPECT_EQ(a->u50, b->u50) << what;
  EXPECT_EQ(a->ext, b->ext) << what;
  ASSERT_EQ(a->rows.rows.size(), b->rows.rows.size()) << what;
  for (std::size_t r = 0; r < a->rows.rows.size(); ++r) {
    ASSERT_EQ(a->rows.rows[r].size(), b->rows.rows[r].size()) << what;
    for (std::size_t c = 0; c < a->rows.rows[r].size(); ++c) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a->rows.rows[r][c]),
                std::bit_cast<std::uint64_t>(b->rows.rows[r][c]))
          << what << ", row " << r << ", column " << c;
    }
  }
  for (int m = 1; m <= kMaxCompartments; ++m) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast->Activity[m]),
              std::bit_cast<std::uint64_t>(plain->Activity[m]))
        << what << ", compartment " << m;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast->ActivityIntegral[m]),
              std::bit_cast<std::uint64_t>(plain->ActivityIntegral[m]))
        << what << ", compartment " << m;
  }
}

TEST(SolveKineticsStraightforward, ShippedSolverMatchesItBitForBit) {
  ExpectIdentical(EdgeModel(), "edge model");
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string what = "random model " + std::to_string(seed);
    ExpectIdentical(RandomModel(seed), what.c_str());
  }
  ModelLayout decaying = RandomModel(4);
  decaying.DecayConstant = 0.6931471 / 0.5;  // short half-life: the body empties
  decaying.ChronicIntake = 0;
  ExpectIdentical(decaying, "decaying random model");
}

}  // namespace
}  // namespace zarnel
