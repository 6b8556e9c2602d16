// The run with the exact solution, and the incomplete runs of the stepping:
// rows at exactly the report times, the balance of intake, activity and
// decay, agreement with the stepping at very small steps, and the runs that
// end before their last report time.
#include "solver/exact_kinetics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "model/legacy_conversion.h"
#include "solver/chain_solution.h"
#include "solver/solver.h"
#include "support/solver_harness.h"

namespace zarnel {
namespace {

using testing::BuildModel;
using testing::Lines;
using testing::ModelLayout;
using testing::RunSolver;

RunSummary SolveExactly(Model& model, ReportListener& listener) {
  Result<RunSummary> result = SolveKineticsExact(model, listener);
  EXPECT_TRUE(result) << result.error().Text();
  return result.value_or(RunSummary{});
}

// A random legacy model: compartments c1..cN (names without "_x", one group
// each), some with Ao and Po, transfers between them (recycling included)
// and into urine and feces, decay.
ModelLayout RandomLayout(std::mt19937& random, double max_rate) {
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  ModelLayout layout;
  const int n = 2 + static_cast<int>(uniform(0, 8));
  for (int i = 1; i <= n; ++i) {
    layout.compartments.push_back(
        {"c" + std::to_string(i), i == 1 ? 1.0 : 0.0, uniform(0, 1) < 0.3 ? uniform(0, 0.2) : 0.0});
  }
  layout.compartments.push_back({"feces"});
  layout.compartments.push_back({"urine"});
  std::vector<std::pair<int, int>> pairs;
  for (int e = 0; e < 2 * n; ++e) {
    const int from = 1 + static_cast<int>(uniform(0, n));
    const int to = 1 + static_cast<int>(uniform(0, n + 2));
    if (from == to) continue;
    bool seen = false;
    for (const auto& p : pairs) seen = seen || (p.first == from && p.second == to);
    if (seen) continue;
    pairs.emplace_back(from, to);
    layout.transfers.push_back({layout.compartments[static_cast<std::size_t>(from - 1)].name,
                                layout.compartments[static_cast<std::size_t>(to - 1)].name,
                                std::pow(10.0, uniform(-2, std::log10(max_rate)))});
  }
  layout.DecayConstant = std::pow(10.0, uniform(-3, 0));
  layout.ChronicIntake = uniform(0.2, 3);
  return layout;
}

// Balance: what is in the compartments (excretion ones included) and what
// has decayed (decay constant x the transformations of the decaying
// compartments / 86400) is what went in: the Ao and the Po up to CTOUT.
TEST(ExactRun, KeepsTheBalanceOfIntakeActivityAndDecay) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 40; ++trial) {
    ModelLayout layout = RandomLayout(random, 50);
    layout.times = {0.1, 1, 10, 100, 1000};
    std::unique_ptr<Model> model = BuildModel(layout);
    const std::vector<double> times(layout.times);
    const Result<ChainStates> exact = SolveChainStates(LegacyChainModel(*model, "N"), times);
    ASSERT_TRUE(exact) << exact.error().Text();
    double input_rate = 0;
    double initial = 0;
    for (int m = 1; m <= model->Ncomp; ++m) {
      input_rate += model->Po[m];
      initial += model->Ao[m];
    }
    for (std::size_t k = 0; k < times.size(); ++k) {
      double in_compartments = 0;
      double decayed = 0;
      for (int m = 1; m <= model->Ncomp; ++m) {
        const auto c = static_cast<std::size_t>(m - 1);
        in_compartments += exact->Activity(k, 0, c);
        if (!IsExcretionName(model->NameList[m])) {
          decayed += model->DecayConstant * exact->Transformations(k, 0, c) / 86400;
        }
      }
      const double intake = initial + input_rate * std::min(times[k], model->ChronicIntake);
      EXPECT_NEAR((in_compartments + decayed) / intake, 1.0, 1e-12)
          << "trial " << trial << ", t " << times[k];
    }
  }
}

// The stepping with very small steps converges to the exact solution (the
// stepping is first order in the step, and material that flows back to an
// earlier compartment arrives a step late: 4e-5 d steps and rates up to 2
// per day leave errors below 3e-3 from 0.25 d on). Steps stay above the
// 1e-5 d report tolerance, so that each row is written at its report time.
TEST(ExactRun, AgreesWithTheSteppingAtVerySmallSteps) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 12; ++trial) {
    ModelLayout layout = RandomLayout(random, 2);
    layout.times = {0.25, 0.5, 1, 2};
    layout.step_sizes = {4e-5, 4e-5, 4e-5, 4e-5, 4e-5};
    std::unique_ptr<Model> stepped = BuildModel(layout);
    std::unique_ptr<Model> exact = BuildModel(layout);
    auto stepping = RunSolver(*stepped, SolveKinetics);
    auto exactly = RunSolver(*exact, SolveExactly);
    ASSERT_EQ(stepping->rows.rows.size(), exactly->rows.rows.size());
    for (std::size_t r = 1; r < exactly->rows.rows.size(); ++r) {
      const std::vector<double>& want = exactly->rows.rows[r];
      const std::vector<double>& got = stepping->rows.rows[r];
      EXPECT_NEAR(got[0], want[0], 1e-9) << "the row's time";
      for (std::size_t c = 1; c < want.size(); ++c) {
        if (std::fabs(want[c]) < 1e-6) continue;
        EXPECT_NEAR(got[c] / want[c], 1.0, 3e-3)
            << "trial " << trial << ", row " << r << ", column " << c;
      }
    }
  }
}

TEST(ExactRun, WritesItsRowsAtExactlyTheReportTimes) {
  ModelLayout layout;
  layout.compartments = {{"body", 1}, {"urine"}};
  layout.transfers = {{"body", "urine", 0.1}};
  // Times that no step schedule would end on.
  layout.times = {0.0123, 1.4142, 365.25};
  std::unique_ptr<Model> model = BuildModel(layout);
  auto result = RunSolver(*model, SolveExactly);
  const std::vector<std::string> act = Lines(result->act);
  // The column headings, the time-0 row and one row per report time.
  ASSERT_EQ(act.size(), 5u) << result->act;
  EXPECT_EQ(act[2].substr(0, 9), " 1.23E-02");
  EXPECT_EQ(act[3].substr(0, 9), " 1.41E+00");
  EXPECT_EQ(act[4].substr(0, 9), " 3.65E+02");
  ASSERT_EQ(result->rows.rows.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    const double t = layout.times[k];
    EXPECT_EQ(result->rows.rows[k + 1][0], t);
    EXPECT_NEAR(result->rows.rows[k + 1][1] / std::exp(-0.1 * t), 1.0, 1e-13);
  }
  EXPECT_NE(result->log.find("Calculations completed by the exact solution.\r\n"),
            std::string::npos);
  EXPECT_TRUE(result->summary.exact);
  EXPECT_FALSE(result->summary.Incomplete());
}

TEST(ExactRun, RefusesAReportTimeBeforeTheIntakeAndWritesNothing) {
  ModelLayout layout;
  layout.compartments = {{"body", 1}};
  layout.times = {-1, 2};
  std::unique_ptr<Model> model = BuildModel(layout);
  auto result = RunSolver(*model, [](Model& m, ReportListener& listener) {
    Result<RunSummary> run = SolveKineticsExact(m, listener);
    EXPECT_FALSE(run);
    if (!run) {
      EXPECT_EQ(run.error().Text(),
                "writim.dat: the report time -1 lies before the intake; the exact solution "
                "starts at 0");
    }
    return RunSummary{};
  });
  EXPECT_EQ(result->act, "");
  EXPECT_EQ(result->log, "");
  EXPECT_TRUE(result->rows.rows.empty());
}

// A run that ends before its last report time says so in its summary, with
// where it ended; the log stays as it is.
TEST(SteppingRun, ThatEndsBeforeItsLastReportTimeIsIncomplete) {
  struct Case {
    const char* what;
    std::vector<double> times;
    bool times_cut;
    bool step_limit;
    double time_reached;  // days
    double time_missed;   // days
  };
  const Case cases[] = {
      {"the step limit", {10, 2e6}, false, true, 1e6, 2e6},
      {"more than 170 report times in the file", {1, 2}, true, false, 0, 0},
      {"complete", {1, 2}, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    ModelLayout layout;
    layout.compartments = {{"body", 1}, {"urine"}};
    layout.transfers = {{"body", "urine", 1e-3}};
    layout.times = c.times;
    std::unique_ptr<Model> model = BuildModel(layout);
    model->times_cut = c.times_cut;
    auto result = RunSolver(*model, SolveKinetics);
    const RunSummary& summary = result->summary;
    EXPECT_EQ(summary.step_limit, c.step_limit) << c.what;
    EXPECT_EQ(summary.times_cut, c.times_cut) << c.what;
    EXPECT_EQ(summary.Incomplete(), c.step_limit || c.times_cut) << c.what;
    EXPECT_EQ(summary.time_reached, c.time_reached) << c.what;
    EXPECT_EQ(summary.time_missed, c.time_missed) << c.what;
    EXPECT_EQ(Lines(result->log).size(), c.step_limit ? 4u : 5u) << c.what;
  }
}

}  // namespace
}  // namespace zarnel
