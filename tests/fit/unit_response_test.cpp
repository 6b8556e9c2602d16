#include "fit/unit_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/chain_solution.h"

namespace zarnel {
namespace {

// One body compartment cleared to urine at k per day, half-life 20 d.
ChainModel OneCompartment(IntakeKind kind) {
  ChainModel model;
  ChainNuclide n;
  n.name = "X";
  n.half_life_d = 20;
  n.compartments = {"Body", "Urine"};
  n.sink = {false, true};
  n.transfers = {{0, 1, 0.3}};
  model.nuclides = {n};
  ChainIntake intake;
  intake.into = {{0, 1.0}};
  intake.kind = kind;
  intake.amount_bq = 7;  // the unit responses ignore the amount,
  intake.at_d = 4;       // and the time
  intake.rate_bq_per_d = 7;
  intake.from_d = 3;
  intake.to_d = 8;  // a constant intake over 5 days
  intake.fit_amount = true;
  model.intakes = {intake};
  model.times_d = {100};
  return model;
}

// Closed forms: with a = k + lambda, an acute unit intake leaves e^(-a s) in
// the body and k / a (1 - e^(-a s)) in the urine; a constant 1 Bq/d over D
// days (1 - e^(-a s)) / a while it lasts, then that decaying. Tolerance:
// the exact solver's 1e-13 or so relative.
TEST(UnitResponse, MatchesClosedFormsAtAnyTimes) {
  const double a = 0.3 + std::log(2.0) / 20;
  const std::vector<double> after = {-1, 0, 2, 0.5, 2, 7};
  Result<ResponseTable> acute = UnitResponses(OneCompartment(IntakeKind::Acute), 0, after);
  ASSERT_TRUE(acute) << acute.error().Text();
  const int body = acute->Column("X:Body");
  const int urine = acute->Column("X:Urine");
  ASSERT_GE(body, 0);
  ASSERT_GE(urine, 0);
  ASSERT_EQ(acute->Rows(), after.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    const double s = after[k];
    EXPECT_EQ(acute->At(k, 0), s);
    const double b = s < 0 ? 0 : std::exp(-a * s);
    const double u = s < 0 ? 0 : 0.3 / a * (1 - std::exp(-a * s));
    EXPECT_NEAR(acute->At(k, static_cast<std::size_t>(body)), b, 1e-13) << s;
    EXPECT_NEAR(acute->At(k, static_cast<std::size_t>(urine)), u, 1e-13) << s;
  }
  Result<ResponseTable> constant = UnitResponses(OneCompartment(IntakeKind::Constant), 0, after);
  ASSERT_TRUE(constant) << constant.error().Text();
  for (std::size_t k = 0; k < after.size(); ++k) {
    const double s = after[k];
    const double b = s < 0   ? 0
                     : s < 5 ? (1 - std::exp(-a * s)) / a
                             : (1 - std::exp(-a * 5)) / a * std::exp(-a * (s - 5));
    EXPECT_NEAR(constant->At(k, static_cast<std::size_t>(body)), b, 1e-13) << s;
  }
}

// The responses after an intake are the model's results after it, whatever
// its time: the model solved with the intake at 10 d gives at 10 + s what
// the unit response gives at s, in every column (24-hour samples and
// cumulative columns included).
TEST(UnitResponse, SameAsTheModelSolvedAtItsOwnTime) {
  ChainModel model = OneCompartment(IntakeKind::Acute);
  model.nuclides[0].compartments = {"Blood", "Liver", "Urine", "Feces"};
  model.nuclides[0].sink = {false, false, true, true};
  model.nuclides[0].transfers = {{0, 1, 0.8}, {1, 0, 0.05}, {0, 2, 1.5}, {1, 3, 0.02}};
  model.intakes[0].fit_amount = false;
  model.intakes[0].amount_bq = 1;
  model.intakes[0].at_d = 10;
  model.times_d = {10.25, 10.5, 11, 12.5, 40};
  Result<ChainTable> solved_or = SolveChainModel(model);
  ASSERT_TRUE(solved_or) << solved_or.error().Text();
  const ChainTable& solved = *solved_or;
  Result<ResponseTable> unit = UnitResponses(model, 0, std::vector<double>{0.25, 0.5, 1, 2.5, 30});
  ASSERT_TRUE(unit) << unit.error().Text();
  ASSERT_EQ(unit->columns, solved.columns);
  for (std::size_t k = 0; k < 5; ++k) {
    for (std::size_t c = 1; c < solved.columns.size(); ++c) {
      const double want = solved.At(k + 1, c);
      EXPECT_NEAR(unit->At(k, c), want, 1e-12 * std::fabs(want) + 1e-300)
          << solved.columns[c] << " at " << model.times_d[k];
    }
  }
}

TEST(UnitResponse, ColumnsOfTheResults) {
  Result<std::vector<std::string>> columns = ResultColumns(OneCompartment(IntakeKind::Acute));
  ASSERT_TRUE(columns) << columns.error().Text();
  EXPECT_EQ(*columns,
            (std::vector<std::string>{"time_d", "X:Body", "X:Urine", "X:U:Body", "X:urine_per_d",
                                      "X:feces_per_d", "X:urine_24h", "X:feces_24h", "X:body"}));
}

}  // namespace
}  // namespace zarnel
