// The library's public face: a model read from text, a file or a legacy
// working directory, changed field by field, and solved at chosen times.
#include "zarnel/zarnel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;

// One body compartment emptied into the urine at k per day, of a nuclide
// with a half-life of 8 days.
constexpr const char* kModel = R"(title = "one compartment"
[[nuclide]]
name = "I-131"
half_life_d = 8
compartments = ["Body", "Urine"]
excretion = ["Urine"]
transfers = [["Body", "Urine", 2]]
[[intake]]
nuclide = "I-131"
into = { Body = 0.5 }
amount = 1
[output]
times_d = [1, 10]
)";

TEST(Library, AModelChangedFieldByFieldSolvesAtChosenTimes) {
  std::vector<Error> warnings;
  Result<ChainModel> model = ParseModel(kModel, "one.toml", &warnings);
  ASSERT_TRUE(model) << model.error().Text();
  // The intake's fractions add up to 0.5: a warning, and still a model.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0].Text(), HasSubstr("one.toml, line 10: intake[0].into: the fractions"));

  const int n = FindNuclide(*model, "I-131");
  ASSERT_EQ(n, 0);
  EXPECT_EQ(FindNuclide(*model, "Cs-137"), -1);
  // A faster transfer and a larger intake.
  model->nuclides[n].transfers[0].rate_per_d = 3;
  model->intakes[0].amount_bq = 4;
  const std::vector<double> times = {0.5, 2, 7};
  const Result<ChainTable> table = SolveModelAt(*model, times);
  ASSERT_TRUE(table) << table.error().Text();
  ASSERT_EQ(table->Rows(), times.size() + 1);
  const std::size_t body = table->Column("I-131:Body");
  ASSERT_NE(body, ChainTable::kNoColumn);
  EXPECT_EQ(table->Column("no such column"), ChainTable::kNoColumn);
  // Closed form: 4 Bq x 0.5 into the body, leaving at ln 2 / 8 + 3 per day.
  // A single exponential solved exactly is good to a few units in the last
  // place.
  const double m = std::numbers::ln2 / 8 + 3;
  EXPECT_EQ(table->At(0, body), 2);
  for (std::size_t r = 1; r < table->Rows(); ++r) {
    EXPECT_NEAR(table->At(r, body) / (2 * std::exp(-m * times[r - 1])), 1, 4e-15) << r;
  }
  const Result<ChainTable> own_times = SolveModel(*model);
  ASSERT_TRUE(own_times);
  EXPECT_EQ(own_times->Rows(), 3u);  // 0, 1 and 10 days
}

TEST(Library, FilesAndWorkingDirectoriesThatCannotBeReadAreNamed) {
  TempDir dir;
  dir.Write("one.toml", kModel);
  ASSERT_TRUE(LoadModel(dir / "one.toml"));
  struct Case {
    Result<ChainModel> got;
    std::string message;
  };
  const Case cases[] = {
      {LoadModel(dir / "none.toml"),
       dir / "none.toml" + ": cannot be read: No such file or directory"},
      {LoadLegacyModel(dir / "nowhere", "m"), dir / "nowhere" + ": is not a directory"},
      {LoadLegacyModel(dir.Path(), "m"),
       dir / "writim.dat" + ": cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.got) << c.message;
    EXPECT_EQ(c.got.error().Text(), c.message);
  }
}

TEST(Library, ALegacyModelIsTheOneZarnelConvertWrites) {
  const Result<ChainModel> model = LoadLegacyModel(ZARNEL_SOURCE_DIR "/examples", "I131_Chronic");
  ASSERT_TRUE(model) << model.error().Text();
  ASSERT_EQ(model->nuclides.size(), 1u);
  EXPECT_EQ(model->nuclides[0].name, "I131_CHRONIC");
  ASSERT_EQ(model->intakes.size(), 1u);
  EXPECT_EQ(model->intakes[0].kind, IntakeKind::Constant);
  EXPECT_EQ(model->intakes[0].rate_bq_per_d, 1);
  EXPECT_EQ(model->intakes[0].to_d, 30);
  // The decay constant of the legacy form, 0.6931471 / 8.02, to the nearest
  // half-life a double gives.
  EXPECT_NEAR(model->nuclides[0].DecayConstant() / (0.6931471 / 8.02), 1, 2.3e-16);
  EXPECT_TRUE(SolveModel(*model));
}

}  // namespace
}  // namespace zarnel
