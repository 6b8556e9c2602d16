// `zarnel check`, and the statuses of `zarnel run` for runs that are
// incomplete, as a user calls them: the real executable on fixture working
// directories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::CopyTree;
using ::testing::HasSubstr;
using testing::RunProgram;
using testing::TempDir;

const std::string kFixtures = std::string(ZARNEL_SOURCE_DIR) + "/tests/driver/fixtures/";

TEST(CheckCommand, SaysWhetherTheSteppingMeetsTheTolerance) {
  struct Case {
    const char* what;
    const char* fixture;
    const char* model;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> out;  // fragments of stdout
  };
  const Case cases[] = {
      // One compartment and a sink: the steps are exact.
      {"exact steps",
       "decay",
       "decay",
       {},
       0,
       {"Model DECAY: 2 compartments, 2 groups, 3 report times",
        "  A:body          +0 %          1           0.1353352832366127      0.1353352832366127",
        "Every quantity is within 1 % of the exact solution."}},
      // Steps of half a day, and an intake that the steps end half a day
      // early: finer steps meet 1 %.
      {"coarse steps",
       "chronic",
       "CHRONIC",
       {},
       3,
       {"6 of 9 quantities are off by more than 1 %.",
        "This timin.dat meets 1 % at every report time",
        "0.0078125, 0.0078125, 0.0078125, 0.0078125, 0.0078125\n640, 1280, 1920, 2560\n"}},
      {"a tolerance no step limit meets",
       "chronic",
       "CHRONIC",
       {"--tolerance", "1e-9"},
       3,
       {"No refinement of timin.dat meets 1e-09 % within the step limit of 1000000 steps: "
        "'zarnel run --exact CHRONIC' gives the exact numbers."}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopyTree(kFixtures + c.fixture, dir.Path());
    std::vector<std::string> args = {"check", "-C", dir.Path(), c.model};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto result = RunProgram(ZARNEL_BINARY, args);
    EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.out << result.err;
    for (const std::string& fragment : c.out) {
      EXPECT_THAT(result.out, HasSubstr(fragment)) << c.what;
    }
    EXPECT_EQ(result.err, "") << c.what;
  }
}

TEST(CheckCommand, AWarningAboutTheModelMakesItsStatusThree) {
  TempDir dir;
  CopyTree(kFixtures + "decay", dir.Path());
  // An input rate without a CTOUT line never acts.
  dir.Write("input/decay.inp",
            "Decay\r\nTHALF 0.6931471\r\nCOMPARTMENTS\r\nBody 1 0.5\r\nEND LIST\r\nTRANSFERS\r\n"
            "Body->Urine 1\r\nEOF\r\n");
  auto result = RunProgram(ZARNEL_BINARY, {"check", "-C", dir.Path(), "DECAY"});
  EXPECT_EQ(result.status, 3);
  EXPECT_THAT(result.out, HasSubstr("Warnings:\n  input rates Po are given but there is no CTOUT"));
  EXPECT_THAT(result.out, HasSubstr("Every quantity is within 1 % of the exact solution."));
}

TEST(CheckCommand, RefusesWhatItCannotCheck) {
  TempDir dir;
  CopyTree(kFixtures + "decay", dir.Path());
  auto unknown = RunProgram(ZARNEL_BINARY, {"check", "-C", dir.Path(), "NOSUCH"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, HasSubstr("no model 'NOSUCH'"));
  auto tolerance =
      RunProgram(ZARNEL_BINARY, {"check", "-C", dir.Path(), "DECAY", "--tolerance", "-1"});
  EXPECT_EQ(tolerance.status, 1);
}

// A run whose results are written but do not reach every report time ends
// with status 3 and says why; the files hold what was computed.
TEST(RunCommand, AnIncompleteRunEndsWithStatusThree) {
  struct Case {
    const char* what;
    std::string writim;
    std::string timin;
    std::string message;
  };
  std::string many = "START\r\n";
  for (int i = 1; i <= 171; ++i) many += std::to_string(i) + "\r\n";
  many += "END\r\n";
  const Case cases[] = {
      {"the step limit", "START\r\n1\r\n2e6\r\nEND\r\n", "1,1,1,1,1,1,2,3,4\r\n",
       "zarnel: incomplete: the step limit of 1000000 steps ended the run at 1.00E+06 d, before "
       "the report time 2.00E+06 d\n"},
      {"171 report times", many, "1,1,1,1,1,1,2,3,4\r\n",
       "zarnel: incomplete: writim.dat holds more than 170 report times; the results end at the "
       "170th, 1.70E+02 d\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopyTree(kFixtures + "decay", dir.Path());
    // A slow clearance, so that the body is not exhausted before the end.
    dir.Write(
        "input/decay.inp",
        "Slow\r\nCOMPARTMENTS\r\nBody 1\r\nEND LIST\r\nTRANSFERS\r\nBody->Urine 1e-9\r\nEOF\r\n");
    dir.Write("writim.dat", c.writim);
    dir.Write("timin.dat", c.timin);
    auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "DECAY", "--quiet"});
    EXPECT_EQ(result.status, 3) << c.what << "\n" << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.what;
  }
}

}  // namespace
}  // namespace zarnel
