/*
 * Checks that the [uncertainty] table of a TOML model file is read into the model's uncertain
 * parameters, that sampled values are written back into the model, and that each malformed entry
 * is refused with a message giving the line and key path. Every case appends its own [uncertainty]
 * text to one fixed base model with two nuclides and two intakes, so the transfer and intake
 * indices the tests expect follow from the order of that base text. In the base, P's transfers are
 * numbered 0 to 4 in the order written (Gut->Blood, Blood->Bone, Blood->Urine, Bone->Blood,
 * Blood->Odd->Name) and D's 0 to 1. Intake 0 is acute and intake 1 is constant.
 */
#include "model/uncertainty_toml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/toml_model.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;

// Two nuclides with the same transfer Blood -> Bone; an acute and a
// constant intake; a transfer whose rate is 0. The [uncertainty] table of
// each case follows it (line 27 on).
constexpr const char* kBase = R"(title = "base"
[[nuclide]]
name = "P"
half_life_d = 100
daughters = [{ name = "D", branching = 1 }]
compartments = ["Gut", "Blood", "Bone", "Odd->Name", "Urine"]
excretion = ["Urine"]
transfers = [["Gut", "Blood", 0.5], ["Blood", "Bone", 0.3], ["Blood", "Urine", 2],
             ["Bone", "Blood", 0], ["Blood", "Odd->Name", 0.1]]
[[nuclide]]
name = "D"
half_life_d = 5
compartments = ["Gut", "Blood", "Bone", "Odd->Name", "Urine"]
excretion = ["Urine"]
transfers = [["Blood", "Bone", 0.3], ["Blood", "Urine", 4]]
[[intake]]
nuclide = "P"
into = { Gut = 0.9, Blood = 0.1 }
amount = 1000
[[intake]]
nuclide = "P"
into = { Gut = 1 }
rate_per_d = 2
to_d = 10
[output]
times_d = [1, 10]
)";

Result<TomlModel> Read(const std::string& uncertainty) {
  return ParseTomlModel(std::string(kBase) + uncertainty, "m.toml");
}

// Parameters come out in section order: the four transfers, then the two intakes, then the shared
// factor, giving seven, each in its written order within its section.
TEST(UncertaintyToml, ReadsEveryKindOfParameter) {
  Result<TomlModel> read = Read(R"([uncertainty.transfers]
"P:Blood->Bone" = { lognormal_gsd = 2 }
"Gut->Blood" = { uniform = [0.25, 1] }
"D:Blood->Urine" = { triangular = [2, 4, 8], truncate = [3, 7] }
"Blood->Odd->Name" = { uniform = [0.05, 0.2] }
[uncertainty.intakes]
"intake[1].rate_per_d" = { lognormal_gsd = 1.5 }
"intake[0].into.Blood" = { triangular = [0, 0.1, 0.2] }
[uncertainty.shared]
Urine = { lognormal_gsd = 1.2, transfers = ["P:Blood->Urine"], intakes = ["intake[0].amount"] }
)");
  // Prints the parser's message if the read fails, so a broken base or case shows why.
  ASSERT_TRUE(read) << read.error().Text();
  const ModelUncertainty& u = read->model.uncertainty;
  ASSERT_EQ(u.parameters.size(), 7u);
  // Targets compare by value, so the lambda builds the expected target from a nuclide index (P is
  // 0, D is 1) and a transfer index within that nuclide.
  auto transfer = [](int nuclide, int index) {
    UncertainTarget t;
    t.nuclide = nuclide;
    t.transfer = index;
    return t;
  };
  // "P:Blood->Bone" is P's transfer 1, with rate 0.3 in the base.
  const UncertainParameter& bone = u.parameters[0];
  EXPECT_EQ(bone.name, "P:Blood->Bone");
  EXPECT_EQ(bone.targets, std::vector<UncertainTarget>{transfer(0, 1)});
  EXPECT_EQ(bone.distribution.kind, DistributionKind::Lognormal);
  // A lognormal parameter takes its median from the model's own value, so median and central are
  // both the base rate 0.3.
  EXPECT_EQ(bone.distribution.median, 0.3);
  EXPECT_EQ(bone.distribution.gsd, 2);
  EXPECT_EQ(bone.central, 0.3);
  // A parameter that is not a factor replaces the model value instead of multiplying it.
  EXPECT_FALSE(bone.factor);
  // Only P has Gut -> Blood: no prefix needed.
  EXPECT_EQ(u.parameters[1].targets, std::vector<UncertainTarget>{transfer(0, 0)});
  EXPECT_EQ(u.parameters[1].distribution.kind, DistributionKind::Uniform);
  const Distribution& triangular = u.parameters[2].distribution;
  // "D:Blood->Urine" is D's second transfer, index 1, rate 4, which lies inside both the triangle
  // [2, 8] and the truncation [3, 7].
  EXPECT_EQ(u.parameters[2].targets, std::vector<UncertainTarget>{transfer(1, 1)});
  EXPECT_EQ(triangular.kind, DistributionKind::Triangular);
  EXPECT_EQ(triangular.low, 2);
  EXPECT_EQ(triangular.mode, 4);
  EXPECT_EQ(triangular.high, 8);
  EXPECT_TRUE(triangular.truncated);
  EXPECT_EQ(triangular.truncate_low, 3);
  EXPECT_EQ(triangular.truncate_high, 7);
  // "->" inside a compartment's name: the split that names a transfer.
  EXPECT_EQ(u.parameters[3].targets, std::vector<UncertainTarget>{transfer(0, 4)});
  const UncertainParameter& rate = u.parameters[4];
  // A constant intake's rate_per_d is held as the same IntakeAmount quantity as an acute amount;
  // the intake index tells which one it is.
  EXPECT_EQ(rate.targets[0].quantity, UncertainQuantity::IntakeAmount);
  EXPECT_EQ(rate.targets[0].intake, 1);
  EXPECT_EQ(rate.central, 2);
  const UncertainParameter& fraction = u.parameters[5];
  EXPECT_EQ(fraction.targets[0].quantity, UncertainQuantity::IntakeFraction);
  EXPECT_EQ(fraction.targets[0].intake, 0);
  // The share index counts the keys of intake 0's into table from 0 (Gut then Blood), so Blood is
  // share 1, with central value 0.1.
  EXPECT_EQ(fraction.targets[0].share, 1);
  EXPECT_EQ(fraction.central, 0.1);
  const UncertainParameter& shared = u.parameters[6];
  EXPECT_EQ(shared.name, "Urine");
  // A shared entry is a factor centred on 1, so its lognormal median is 1 and each target keeps
  // its model value at the central draw.
  EXPECT_TRUE(shared.factor);
  EXPECT_EQ(shared.central, 1);
  EXPECT_EQ(shared.distribution.median, 1);
  ASSERT_EQ(shared.targets.size(), 2u);
  // "P:Blood->Urine" is P's transfer 2. The intake target follows the transfer because the
  // transfers list is read before the intakes list.
  EXPECT_EQ(shared.targets[0], transfer(0, 2));
  EXPECT_EQ(shared.targets[1].quantity, UncertainQuantity::IntakeAmount);
}

// Three parameters in section order: Gut->Blood, the Blood share of intake 0, then the shared
// factor Both.
TEST(UncertaintyToml, ParameterValuesSetTheModel) {
  Result<TomlModel> read = Read(R"([uncertainty.transfers]
"Gut->Blood" = { uniform = [0.25, 1] }
[uncertainty.intakes]
"intake[0].into.Blood" = { uniform = [0, 0.2] }
[uncertainty.shared]
Both = { uniform = [0.5, 2], transfers = ["P:Blood->Bone", "D:Blood->Bone"], intakes = ["intake[1].rate_per_d"] }
)");
  ASSERT_TRUE(read) << read.error().Text();
  ChainModel model = read->model;
  // Values are taken one per parameter, in the order of the parameters list.
  ApplyParameterValues(model, model.uncertainty.parameters, {0.75, 0.05, 1.5});
  // A direct parameter replaces the value: Gut->Blood goes from 0.5 to 0.75.
  EXPECT_EQ(model.nuclides[0].transfers[0].rate_per_d, 0.75);
  EXPECT_EQ(model.intakes[0].into[1].fraction, 0.05);
  EXPECT_EQ(model.intakes[0].into[0].fraction, 0.9);  // the other share stays
  // The factor 1.5 multiplies every one of its targets, here 0.3 in both nuclides.
  EXPECT_EQ(model.nuclides[0].transfers[1].rate_per_d, 0.3 * 1.5);
  EXPECT_EQ(model.nuclides[1].transfers[0].rate_per_d, 0.3 * 1.5);
  // The constant intake's rate 2 times 1.5 gives 3. Intake 0's amount is not a target of any
  // parameter, so it stays 1000.
  EXPECT_EQ(model.intakes[1].rate_bq_per_d, 3);
  EXPECT_EQ(model.intakes[0].amount_bq, 1000);
}

TEST(UncertaintyToml, RefusesEveryMistakeWithLineAndKeyPath) {
  struct Case {
    const char* text;  // the [uncertainty] part; its first line is line 27
    // A fragment matched as a substring; several cases give only the distinctive part of a longer
    // message.
    const char* message;
  } cases[] = {
      {"[[uncertainty]]\n", "line 27: uncertainty: expected a table, found an array"},
      {"[uncertainty]\n", "line 27: uncertainty: no uncertain parameter"},
      {"[uncertainty]\nrates = 1\n", "line 28: uncertainty.rates: unknown key"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = 2\n",
       "line 28: uncertainty.transfers.\"Gut->Blood\": expected a table, found an integer"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { gsd = 2 }\n",
       "line 28: uncertainty.transfers.\"Gut->Blood\".gsd: unknown key (the keys here are "
       "lognormal_gsd, uniform, triangular, truncate)"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { truncate = [0, 1] }\n",
       "uncertainty.transfers.\"Gut->Blood\": no distribution: give one of lognormal_gsd"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 2, uniform = [0, 1] }\n",
       "uncertainty.transfers.\"Gut->Blood\": more than one distribution"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 1 }\n",
       "uncertainty.transfers.\"Gut->Blood\".lognormal_gsd: the geometric standard deviation 1 "
       "is not above 1"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = \"2\" }\n",
       "lognormal_gsd: expected a number, found a string"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = inf }\n",
       "lognormal_gsd: the number inf is not finite"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { uniform = [1, 0.25] }\n",
       "uncertainty.transfers.\"Gut->Blood\".uniform: lo (1) must be below hi (0.25)"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { uniform = [0.25] }\n",
       "uncertainty.transfers.\"Gut->Blood\".uniform: expected [lo, hi], found 1 number"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { uniform = [-1, 1] }\n",
       "uncertainty.transfers.\"Gut->Blood\".uniform[0]: -1 is negative"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { triangular = [0.1, 2, 1] }\n",
       "triangular: expected lo <= mode <= hi with lo below hi, found [0.1, 2, 1]"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { uniform = [0.6, 1] }\n",
       "uncertainty.transfers.\"Gut->Blood\": the central value 0.5 lies outside the "
       "distribution's range [0.6, 1]"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 2, truncate = [0.6, 1] }\n",
       "the central value 0.5 lies outside the distribution's range [0.6, 1]"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { uniform = [0, 1], truncate = [2, 3] }\n",
       "uncertainty.transfers.\"Gut->Blood\".truncate: [2, 3] leaves nothing of the "
       "distribution's range"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 2, truncate = [1, 1] }\n",
       "truncate: lo (1) must be below hi (1)"},
      {"[uncertainty.transfers]\n\"P:Bone->Blood\" = { lognormal_gsd = 2 }\n",
       "uncertainty.transfers.\"P:Bone->Blood\": a lognormal distribution has its median at the "
       "model's value, which is 0"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 1e10 }\n", "a value up to"},
      {"[uncertainty.transfers]\nGut = { lognormal_gsd = 2 }\n",
       "line 28: uncertainty.transfers.Gut: a transfer is named \"FROM->TO\" or "
       "\"NUCLIDE:FROM->TO\""},
      {"[uncertainty.transfers]\n\"Bone->Gut\" = { lognormal_gsd = 2 }\n",
       "no transfer from \"Bone\" to \"Gut\" in any nuclide"},
      {"[uncertainty.transfers]\n\"D:Gut->Blood\" = { lognormal_gsd = 2 }\n",
       "no transfer from \"Gut\" to \"Blood\" in \"D\""},
      {"[uncertainty.transfers]\n\"Q:Gut->Blood\" = { lognormal_gsd = 2 }\n",
       "no nuclide \"Q\" in this file (the nuclides are P, D)"},
      {"[uncertainty.transfers]\n\"Blood->Bone\" = { lognormal_gsd = 2 }\n",
       "uncertainty.transfers.\"Blood->Bone\": several nuclides have this transfer (P, D): name "
       "one as \"P:Blood->Bone\", or vary them together in [uncertainty.shared]"},
      {"[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 2 }\n"
       "\"P:Gut->Blood\" = { lognormal_gsd = 3 }\n",
       "line 29: uncertainty.transfers.\"P:Gut->Blood\": this value already varies by "
       "uncertainty.transfers.\"Gut->Blood\""},
      {"[uncertainty.intakes]\n\"amount\" = { lognormal_gsd = 2 }\n",
       "uncertainty.intakes.amount: an intake's value is named by its key path"},
      {"[uncertainty.intakes]\n\"intake[x].amount\" = { lognormal_gsd = 2 }\n",
       "an intake's value is named by its key path"},
      {"[uncertainty.intakes]\n\"intake[2].amount\" = { lognormal_gsd = 2 }\n",
       "no intake[2] in this file (it has 2, counted from 0)"},
      {"[uncertainty.intakes]\n\"intake[1].amount\" = { lognormal_gsd = 2 }\n",
       "intake[1] is constant: its value is intake[1].rate_per_d"},
      {"[uncertainty.intakes]\n\"intake[0].rate_per_d\" = { lognormal_gsd = 2 }\n",
       "intake[0] is acute: its value is intake[0].amount"},
      {"[uncertainty.intakes]\n\"intake[0].into.Bone\" = { uniform = [0, 0.5] }\n",
       "intake[0] puts nothing into \"Bone\""},
      {"[uncertainty.intakes]\n\"intake[0].into.Gut\" = { lognormal_gsd = 1.1 }\n",
       "uncertainty.intakes.\"intake[0].into.Gut\": an intake fraction up to"},
      {"[uncertainty.intakes]\n\"intake[0].into.Gut\" = { uniform = [0.5, 1.5] }\n",
       "an intake fraction up to 1.5 could be drawn (the limit is 1); truncate the distribution"},
      {"[uncertainty.shared]\nS = { lognormal_gsd = 2 }\n",
       "uncertainty.shared.S: a shared factor needs transfers = [...] or intakes = [...]"},
      {"[uncertainty.shared]\nS = { uniform = [1.5, 2], transfers = [\"P:Blood->Bone\"] }\n",
       "uncertainty.shared.S: the central value 1 lies outside the distribution's range [1.5, 2]"},
      {"[uncertainty.shared]\nS = { lognormal_gsd = 2, transfers = [\"P:Bone->Blood\"] }\n",
       "uncertainty.shared.S: a lognormal factor cannot vary a value that is 0 in the model"},
      {"[uncertainty.shared]\nS = { lognormal_gsd = 2, transfers = [\"P:Blood->Bone\", 3] }\n",
       "uncertainty.shared.S.transfers[1]: expected a string, found an integer"},
      {"[uncertainty.shared]\n"
       "S = { lognormal_gsd = 2, transfers = [\"P:Blood->Bone\", \"P:Blood->Bone\"] }\n",
       "uncertainty.shared.S.transfers[1]: this value already varies by "
       "uncertainty.shared.S.transfers[0]"},
      {"[uncertainty.shared]\nS = { lognormal_gsd = 2, transfers = [\"Blood->Bone\"] }\n",
       "uncertainty.shared.S.transfers[0]: several nuclides have this transfer"},
      {"[uncertainty.shared]\nS = { lognormal_gsd = 2, intakes = [\"intake[3].amount\"] }\n",
       "uncertainty.shared.S.intakes[0]: no intake[3]"},
      {"[uncertainty.shared]\n\"Gut->Blood\" = { lognormal_gsd = 2, intakes = "
       "[\"intake[0].amount\"] }\n"
       "[uncertainty.transfers]\n\"Gut->Blood\" = { lognormal_gsd = 2 }\n",
       "a second parameter called \"Gut->Blood\""},
      {"[uncertainty.shared]\n\"\" = { lognormal_gsd = 2, intakes = [\"intake[0].amount\"] }\n",
       "a shared factor needs a name"},
  };
  for (const Case& c : cases) {
    Result<TomlModel> read = Read(c.text);
    // Streams the case text on failure so the failing case can be identified.
    ASSERT_FALSE(read) << c.text;
    // Every error names the file passed to ParseTomlModel, whatever section the mistake is in.
    EXPECT_EQ(read.error().file, "m.toml");
    EXPECT_THAT(read.error().Text(), HasSubstr(c.message)) << c.text;
  }
}

}  // namespace
}  // namespace zarnel
