// RunModel, the one entry of every command that runs a legacy model: what
// each kind of run reads, computes and writes, and how a step that fails
// ends it.
#include "driver/run_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::ElementsAre;
using testing::ReadFileBytes;
using testing::TempDir;

// One compartment emptied into the urine at 1 per day, with a half-life of
// ln 2 days: the body holds exp(-2t) of the intake.
void WriteDecayModel(const TempDir& dir, bool with_schedule = true) {
  dir.Write("writim.dat", "START\n0.5\n1\n2\nEND\n");
  if (with_schedule) dir.Write("timin.dat", "0.01,0.01,0.01,0.01,0.01\n10,20,30,40\n");
  dir.Write("input/decay.inp",
            "Decay\nTHALF 0.6931471\nCOM\nBody 1\nEND L\nT\nBody->Urine 1\nEOF\n");
}

TEST(RunModel, ReadingAloneNeedsNoStepScheduleAndWritesNothing) {
  TempDir dir;
  WriteDecayModel(dir, /*with_schedule=*/false);
  FileSystem fs(dir.Path());
  RunOptions options;
  options.solve = false;
  options.result_files = false;
  const RunResult run = RunModel(fs, "DECAY", options);
  ASSERT_EQ(run.outcome, RunOutcome::Completed) << run.error.value_or(Error{}).Text();
  EXPECT_EQ(run.model_file, "input\\decay.inp");
  ASSERT_TRUE(run.model);
  EXPECT_EQ(run.model->Ncomp, 2);
  EXPECT_EQ(run.model->Ntimes, 3);
  EXPECT_EQ(run.model->Thalf, 0.6931471);
  EXPECT_TRUE(run.rows.rows.empty());
  EXPECT_FALSE(dir.Exists("output"));
}

TEST(RunModel, AQuietRunGivesItsRowsAndTheExactRowsOfTheSameModel) {
  TempDir dir;
  WriteDecayModel(dir);
  FileSystem fs(dir.Path());
  RunOptions options;
  options.result_files = false;
  options.self_check = true;
  const RunResult run = RunModel(fs, "DECAY", options);
  ASSERT_EQ(run.outcome, RunOutcome::Completed) << run.error.value_or(Error{}).Text();
  EXPECT_FALSE(dir.Exists("output"));
  EXPECT_THAT(run.rows.columns, ElementsAre("time_d", "A:body", "A:urine", "A:Total", "U:body",
                                            "E_u_per_d", "E_f_per_d", "R_lng", "R_tb"));
  ASSERT_EQ(run.rows.rows.size(), 4u);  // time 0 and three report times
  ASSERT_TRUE(run.exact_rows) << run.exact_error.value_or(Error{}).Text();
  ASSERT_EQ(run.exact_rows->rows.size(), 4u);
  EXPECT_EQ(run.exact_rows->columns, run.rows.columns);
  // The body at 1 day: exp(-2), from the closed form; the exact solution is
  // good to a few units in the last place, the stepping of 0.01 d steps to
  // its first order in the step (2e-2 x 0.01 d).
  EXPECT_NEAR(run.exact_rows->rows[2][1] / std::exp(-2.0), 1, 1e-13);
  EXPECT_NEAR(run.rows.rows[2][1] / std::exp(-2.0), 1, 2e-2);
}

TEST(RunModel, ARejectedModelEndsTheRunWithItsFileAndLineInTheLog) {
  TempDir dir;
  WriteDecayModel(dir);
  dir.Write("input/decay.inp", "Decay\nCOM\nBody 1\n");
  FileSystem fs(dir.Path());
  const RunResult run = RunModel(fs, "DECAY", RunOptions{});
  EXPECT_EQ(run.outcome, RunOutcome::InputRejected);
  ASSERT_TRUE(run.error);
  EXPECT_EQ(run.error->Text(), "input\\decay.inp, line 3: the file ends before its \"END L\" line");
  EXPECT_EQ(ReadFileBytes(dir / "output/DECAY.log"),
            "Activities written to file: DECAY.ACT\r\n"
            "input\\decay.inp, line 3: the file ends before its \"END L\" line\r\n");
  EXPECT_FALSE(dir.Exists("output/DECAY.act"));
}

TEST(RunModel, AModelThatIsNotListedIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  WriteDecayModel(dir);
  FileSystem fs(dir.Path());
  const RunResult run = RunModel(fs, "OTHER", RunOptions{});
  EXPECT_EQ(run.outcome, RunOutcome::InputRejected);
  ASSERT_TRUE(run.error);
  EXPECT_EQ(run.error->Text(), "input: no model file is listed as OTHER");
  EXPECT_FALSE(dir.Exists("output"));
}

}  // namespace
}  // namespace zarnel
