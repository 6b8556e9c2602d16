#include "solver/solver.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/time_files.h"
#include "solver/kinetics_run.h"
#include "solver/reference_solver.h"
#include "support/run_program.h"
#include "support/solver_harness.h"

namespace zarnel {
namespace {

using testing::BuildModel;
using testing::Lines;
using testing::ModelLayout;
using testing::RunSolver;
using testing::SmallModel;

// The field of value column `column` (1 = first value after the time) of a
// result row.
std::string Field(const std::string& row, int column) { return row.substr(11 * column - 2, 11); }

// The rows of the small model's result files as small_model_values.py
// computes them from the model's equations: "act", "u50" and "ext" to the
// rows that follow each.
std::map<std::string, std::vector<std::string>> IndependentRows() {
  const testing::ProgramResult script =
      testing::RunProgram(ZARNEL_PYTHON, {ZARNEL_SOURCE_DIR "/tests/solver/small_model_values.py"});
  EXPECT_EQ(script.status, 0) << script.err;
  std::map<std::string, std::vector<std::string>> rows;
  std::vector<std::string>* file = nullptr;
  std::istringstream out(script.out);
  for (std::string line; std::getline(out, line);) {
    if (line == "act" || line == "u50" || line == "ext") {
      file = &rows[line];
    } else if (file != nullptr) {
      file->push_back(line);
    }
  }
  return rows;
}

// The heading line, then the rows.
std::vector<std::string> WithHeading(std::string heading, const std::vector<std::string>& rows) {
  std::vector<std::string> lines = {std::move(heading)};
  lines.insert(lines.end(), rows.begin(), rows.end());
  return lines;
}

TEST(SolveKinetics, SmallModelFilesByteForByte) {
  auto model = BuildModel(SmallModel());
  auto run = RunSolver(*model, SolveKinetics);
  // The rows from small_model_values.py, an independent calculation.
  std::map<std::string, std::vector<std::string>> expected = IndependentRows();
  ASSERT_EQ(expected["act"].size(), 5u);
  ASSERT_EQ(expected["u50"].size(), 5u);
  ASSERT_EQ(expected["ext"].size(), 5u);
  EXPECT_EQ(
      Lines(run->act),
      WithHeading(" Time(d)    ai         blood      ub_cont    lli_cont   feces      urine     "
                  "Total  ",
                  expected["act"]));
  EXPECT_EQ(Lines(run->u50), WithHeading(" Time(d)    ai         blood      ub_cont    lli_cont  ",
                                         expected["u50"]));
  EXPECT_EQ(Lines(run->ext),
            WithHeading("  Time(d)   E_u(t)     E_f(t)     R_lng(t)   R_tb(t)", expected["ext"]));
  // The run takes 0.25 s on the clock.
  EXPECT_EQ(Lines(run->log), (std::vector<std::string>{
                                 "Total number of transfers = 5 ",
                                 "End of time steps; computations halted.",
                                 "Calculations completed 4 time.",
                                 "Data reporte for 5 times.",
                                 "Computational time (100s) = 250. ms.",
                             }));
}

// One compartment without removal that takes 1 per day while the intake lasts.
ModelLayout Pool(double ctout, double dt, std::vector<double> times) {
  ModelLayout layout;
  layout.compartments = {{"pool", 0, 1}};
  layout.ChronicIntake = ctout;
  layout.times = std::move(times);
  layout.step_sizes = {dt, dt, dt, dt, dt};
  return layout;
}

TEST(SolveKinetics, IntakeActsOnlyInStepsEndingBeforeItsEnd) {
  // Steps ending at 0.25, 0.5 and 0.75 day take the input; the one ending at
  // 1 day (= CTOUT) does not.
  auto model = BuildModel(Pool(1, 0.25, {0.25, 0.5, 0.75, 1.0, 1.25}));
  auto run = RunSolver(*model, SolveKinetics);
  EXPECT_EQ(Lines(run->act), (std::vector<std::string>{
                                 " Time(d)    pool      Total  ",
                                 " 0.00E+00 0.0000E+00 0.0000E+00",
                                 " 2.50E-01 2.5000E-01 2.5000E-01",
                                 " 5.00E-01 5.0000E-01 5.0000E-01",
                                 " 7.50E-01 7.5000E-01 7.5000E-01",
                                 " 1.00E+00 7.5000E-01 7.5000E-01",
                                 " 1.25E+00 7.5000E-01 7.5000E-01",
                             }));
}

TEST(SolveKinetics, NoIntakeWithoutCtoutExhaustsAtTheFirstReport) {
  auto model = BuildModel(Pool(0, 1, {1, 2}));
  auto run = RunSolver(*model, SolveKinetics);
  EXPECT_EQ(Lines(run->act).back(), " 1.00E+00 0.0000E+00 0.0000E+00");
  EXPECT_EQ(Lines(run->log)[1], "Compartments are exhausted, quit.");
}

TEST(SolveKinetics, StepPassingSeveralReportTimesReportsOnePerStep) {
  auto model = BuildModel(Pool(1000, 10, {1, 2, 3}));
  auto run = RunSolver(*model, SolveKinetics);
  const auto act = Lines(run->act);
  ASSERT_EQ(act.size(), 5u);
  // Each row at its own step end, not at the report time.
  EXPECT_EQ(act[2], " 1.00E+01 1.0000E+01 1.0000E+01");
  EXPECT_EQ(act[3], " 2.00E+01 2.0000E+01 2.0000E+01");
  EXPECT_EQ(act[4], " 3.00E+01 3.0000E+01 3.0000E+01");
  const auto log = Lines(run->log);
  EXPECT_EQ(log[1], "End of time steps; computations halted.");
  EXPECT_EQ(log[2], "Calculations completed 3 time.");
  EXPECT_EQ(log[3], "Data reporte for 4 times.");
}

TEST(SolveKinetics, ReportToleranceIsTheSinglePrecisionConstant) {
  // The tolerance is the 32-bit float nearest 1e-5, 9.99999974737875e-06, so
  // a step reports when it ends after TimeGrid - 9.99999974737875e-06 (in
  // 64 bits). A 64-bit 1e-5 would report the 0.9999900000001-day step too.
  const struct {
    double dt;
    const char* completed;
  } cases[] = {
      {0.999995, "Calculations completed 1 time."},         // 5e-6 before 1 day
      {0.9999900003, "Calculations completed 1 time."},     // just past the tolerance
      {0.9999900000001, "Calculations completed 2 time."},  // inside 1e-5, outside the float
      {0.99998, "Calculations completed 2 time."},
  };
  for (const auto& c : cases) {
    auto model = BuildModel(Pool(1000, c.dt, {1}));
    auto run = RunSolver(*model, SolveKinetics);
    EXPECT_EQ(Lines(run->log)[2], c.completed) << c.dt;
  }
}

TEST(SolveKinetics, WithoutReportTimesStepOneReports) {
  auto model = BuildModel(Pool(1000, 1, {}));
  ASSERT_EQ(model->Ntimes, 0);
  auto run = RunSolver(*model, SolveKinetics);
  EXPECT_EQ(Lines(run->act).size(), 3u);  // header, time 0, step 1
  EXPECT_EQ(Lines(run->log), (std::vector<std::string>{
                                 "Total number of transfers = 0 ",
                                 "End of time steps; computations halted.",
                                 "Calculations completed 1 time.",
                                 "Data reporte for 2 times.",
                                 "Computational time (100s) = 250. ms.",
                             }));
}

TEST(SolveKinetics, StepLimitEndsTheRunWithoutMessage) {
  auto model = BuildModel(Pool(1e9, 1, {1e9}));
  auto run = RunSolver(*model, SolveKinetics);
  EXPECT_EQ(Lines(run->act).size(), 2u);
  EXPECT_EQ(Lines(run->log), (std::vector<std::string>{
                                 "Total number of transfers = 0 ",
                                 "Calculations completed 1000001 time.",
                                 "Data reporte for 1 times.",
                                 "Computational time (100s) = 250. ms.",
                             }));
  EXPECT_EQ(model->Activity[1], 1e6);  // a million steps of one day
}

TEST(SolveKinetics, ExhaustedBodyEndsTheRunAfterItsRow) {
  // Two members of one group, emptied within the first step (c = 100).
  ModelLayout layout;
  layout.compartments = {{"liver_1", 0.25, 0}, {"liver_2", 0.5, 0}, {"feces", 0, 0}};
  layout.transfers = {{"liver_1", "feces", 100}, {"liver_2", "feces", 100}};
  layout.times = {1, 2, 3};
  auto model = BuildModel(layout);
  auto run = RunSolver(*model, SolveKinetics);
  EXPECT_EQ(Lines(run->act), (std::vector<std::string>{
                                 " Time(d)    liver      feces     Total  ",
                                 " 0.00E+00 7.5000E-01 0.0000E+00 7.5000E-01",
                                 " 1.00E+00 0.0000E+00 7.5000E-01 0.0000E+00",
                             }));
  // 1 / 100 day of each member's activity, times 86400 s.
  EXPECT_EQ(Lines(run->u50).back(), " 1.00E+00 6.4800E+02");
  const auto log = Lines(run->log);
  EXPECT_EQ(log[1], "Compartments are exhausted, quit.");
  EXPECT_EQ(log[2], "Calculations completed 1 time.");
  EXPECT_EQ(log[3], "Data reporte for 2 times.");
  EXPECT_TRUE(run->summary.exhausted);
  EXPECT_EQ(run->summary.last_time, 1);
  ASSERT_EQ(run->rows.rows.size(), 2u);
}

TEST(SolveKinetics, FeedbackToAnEarlierCompartmentArrivesAStepLate) {
  // a -> b -> c within one step; c -> a only in the next.
  ModelLayout layout;
  layout.compartments = {{"a", 1, 0}, {"b", 0, 0}, {"c", 0, 0}};
  layout.transfers = {{"a", "b", 1}, {"b", "c", 1}, {"c", "a", 1}};
  layout.times = {1, 2};
  auto model = BuildModel(layout);
  auto run = RunSolver(*model, SolveKinetics);
  const auto act = Lines(run->act);
  ASSERT_EQ(act.size(), 4u);
  EXPECT_EQ(Field(act[2], 1), " 3.6788E-01");  // exp(-1): nothing came back yet
  EXPECT_NE(Field(act[2], 3), " 0.0000E+00");  // c filled within step 1
  EXPECT_NE(Field(act[3], 1), " 1.3534E-01");  // exp(-2) plus what c returned
}

TEST(StepLength, FollowsTheCumulativeBounds) {
  ModelLayout layout;
  layout.step_sizes = {0.1, 0.2, 0.3, 0.4, 0.5};
  layout.step_bounds = {2, 4, 4, 6};
  auto model = BuildModel(layout);
  const double expected[] = {0, 0.1, 0.1, 0.2, 0.2, 0.4, 0.4, 0.5, 0.5};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(StepLength(*model, n), expected[n]) << n;
  EXPECT_EQ(StepLength(*model, kMaxSteps), 0.5);
}

}  // namespace
}  // namespace zarnel
