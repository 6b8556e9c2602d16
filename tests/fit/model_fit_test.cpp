#include "fit/model_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zarnel {
namespace {

using ::testing::HasSubstr;

// X: one body compartment cleared to urine at 0.3 per day, half-life 20 d;
// Y: a nuclide of the file that no intake reaches.
ChainModel TwoNuclides() {
  ChainModel model;
  for (const char* name : {"X", "Y"}) {
    ChainNuclide n;
    n.name = name;
    n.half_life_d = 20;
    n.compartments = {"Body", "Urine"};
    n.sink = {false, true};
    n.transfers = {{0, 1, 0.3}};
    model.nuclides.push_back(n);
  }
  ChainIntake intake;
  intake.into = {{0, 1.0}};
  intake.at_d = 5;
  intake.fit_amount = true;
  model.intakes = {intake};
  model.times_d = {1};
  return model;
}

Measurement Body(int line, double t, double value, bool below = false) {
  return {line, t, "X:body", value, below, 1.4, 0};
}

// The whole way from a model to the estimate: with the intake at 5 d, the
// unit response is e^(-a (t - 5)), a = 0.3 + ln 2 / 20, and the estimate is
// the closed form on it.
TEST(ModelFit, OneIntakeByTheClosedForm) {
  const ChainModel model = TwoNuclides();
  const std::vector<Measurement> data = {Body(2, 6, 800), Body(3, 8, 300), Body(4, 15, 70)};
  Result<ModelFit> fit = FitModel(model, data, "m.toml", "d.csv");
  ASSERT_TRUE(fit) << fit.error().Text();
  const double a = 0.3 + std::log(2.0) / 20;
  double sum = 0;
  for (const Measurement& m : data) sum += std::log(m.value / std::exp(-a * (m.time_d - 5)));
  const double intake = std::exp(sum / 3);  // equal weights
  ASSERT_EQ(fit->intakes.size(), 1u);
  EXPECT_NEAR(fit->intakes[0].estimate, intake, 1e-12 * intake);
  EXPECT_EQ(fit->fitted_parameters, 1);
  EXPECT_EQ(fit->test.dof, 2);
  EXPECT_EQ(fit->solves, 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_NEAR(fit->predictions[i], intake * std::exp(-a * (data[i].time_d - 5)),
                1e-12 * fit->predictions[i]);
  }
}

TEST(ModelFit, RefusesNamingTheFileLineAndField) {
  const ChainModel model = TwoNuclides();
  ChainModel known = model;
  known.intakes[0].fit_amount = false;
  known.intakes[0].amount_bq = 1;
  ChainModel late = model;
  late.intakes.push_back(model.intakes[0]);
  late.intakes[1].at_d = 100;
  late.intakes[1].line = 12;
  auto with_quantity = [](std::string quantity) {
    Measurement m = Body(7, 10, 5);
    m.quantity = std::move(quantity);
    return std::vector<Measurement>{Body(2, 6, 800), m};
  };
  const struct {
    const char* name;
    const ChainModel* model;
    std::vector<Measurement> data;
    std::string text;
  } cases[] = {
      {"no unknown intake",
       &known,
       {Body(2, 6, 800)},
       "m.toml: no intake to fit: give the intake to estimate amount = \"fit\" (acute) or "
       "rate_per_d = \"fit\" (constant)"},
      {"quantity in the wrong case", &model, with_quantity("x:Body"),
       "d.csv, line 7: quantity: no column \"x:Body\" in the results of m.toml (did you mean "
       "\"X:Body\"?)"},
      {"unknown quantity", &model, with_quantity("X:thyroid"),
       "d.csv, line 7: quantity: no column \"X:thyroid\" in the results of m.toml (a column that "
       "zarnel solve writes, such as X:urine_24h, X:feces_24h, X:body, Y:urine_24h"},
      {"the time column", &model, with_quantity("time_d"),
       "d.csv, line 7: quantity: no column \"time_d\""},
      {"time before every intake",
       &model,
       {Body(2, 6, 800), Body(3, 5, 800)},
       "d.csv, line 3: time_d: 5 d is not after the earliest intake of the model (5 d): the "
       "model predicts nothing there"},
      {"time beyond every model's reach",
       &model,
       {Body(2, 6, 800), Body(3, 2e30, 800)},
       "d.csv, line 3: time_d: 2e+30 d is beyond the model's reach (1e+30 d at most)"},
      {"a value nothing predicts", &model, with_quantity("Y:body"),
       "d.csv, line 7: value: the model predicts no Y:body at 10 d from any intake, yet a value "
       "was detected"},
      {"an intake after every measurement",
       &late,
       {Body(2, 6, 800), Body(3, 9, 80)},
       "m.toml, line 12: intake[1]: no measurement depends on this intake"},
  };
  for (const auto& c : cases) {
    Result<ModelFit> fit = FitModel(*c.model, c.data, "m.toml", "d.csv");
    ASSERT_FALSE(fit) << c.name;
    EXPECT_EQ(fit.error().Text().substr(0, c.text.size()), c.text) << c.name;
  }
}

TEST(ModelFit, FittedModelMovesTimesWhenTheIntakeCameBeforeZero) {
  ChainModel model = TwoNuclides();
  model.intakes[0].fit_time = true;
  model.intakes[0].earliest_d = -30;
  model.intakes[0].latest_d = 0;
  ChainIntake known = model.intakes[0];
  known.fit_amount = known.fit_time = false;
  known.amount_bq = 50;
  known.at_d = 2;
  model.intakes.push_back(known);
  ChainIntake constant = known;
  constant.kind = IntakeKind::Constant;
  constant.rate_bq_per_d = 3;
  constant.from_d = 1;
  constant.to_d = 9;
  model.intakes.push_back(constant);
  model.times_d = {1, 10};
  ModelFit fit;
  fit.intakes = {{0, 1234.5, {1000, 1500}}};
  fit.timed = 0;
  fit.time_d = -12.25;

  const FittedModel fitted = WithEstimates(model, fit);
  EXPECT_FALSE(HasUnknowns(fitted.model));
  EXPECT_EQ(fitted.shift_d, 12.25);
  EXPECT_EQ(fitted.model.intakes[0].amount_bq, 1234.5);
  EXPECT_EQ(fitted.model.intakes[0].at_d, 0);
  EXPECT_EQ(fitted.model.intakes[1].at_d, 14.25);
  EXPECT_EQ(fitted.model.intakes[2].from_d, 13.25);
  EXPECT_EQ(fitted.model.intakes[2].to_d, 21.25);
  EXPECT_EQ(fitted.model.times_d, (std::vector<double>{13.25, 22.25}));

  fit.time_d = 3.5;  // not before 0: nothing moves
  const FittedModel later = WithEstimates(model, fit);
  EXPECT_EQ(later.shift_d, 0);
  EXPECT_EQ(later.model.intakes[0].at_d, 3.5);
  EXPECT_EQ(later.model.times_d, model.times_d);
}

TEST(ModelFit, CurvesFromTheEarliestIntakeThroughTheData) {
  const ChainModel model = TwoNuclides();
  const std::vector<Measurement> data = {Body(2, 6, 800), Body(3, 8, 300), Body(4, 15.3, 70)};
  Result<ModelFit> fit = FitModel(model, data, "m.toml", "d.csv");
  ASSERT_TRUE(fit) << fit.error().Text();
  const std::vector<double> times = CurveTimes(model, *fit, data);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(times.front(), 5);
  EXPECT_GT(times.back(), 15.3);
  for (const Measurement& m : data)
    EXPECT_TRUE(std::binary_search(times.begin(), times.end(), m.time_d));
  Result<std::vector<std::vector<double>>> curves =
      FittedCurves(model, *fit, {"X:body"}, std::vector<double>{4, 6, 8});
  ASSERT_TRUE(curves) << curves.error().Text();
  EXPECT_EQ((*curves)[0][0], 0);  // before the intake
  EXPECT_NEAR((*curves)[0][1], fit->predictions[0], 1e-12 * fit->predictions[0]);
  EXPECT_NEAR((*curves)[0][2], fit->predictions[1], 1e-12 * fit->predictions[1]);
}

}  // namespace
}  // namespace zarnel
