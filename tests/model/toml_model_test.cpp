/*
 * Tests ParseTomlModel, which reads TOML text and a file name into a TomlModel: a ChainModel
 * (nuclides, compartments, transfers, daughters, intakes, output times and groups) plus a list of
 * warnings. A refusal is a single Error carrying the file, the line and a message that starts with
 * a key path such as "nuclide[0].transfers[1][2]: ". A doubtful but accepted input gives a warning
 * in the same form. Most cases edit one place in the valid kBase through Changed, and
 * TomlModelText writes a model back so that tests can parse it again. ModelUnknowns::Allowed lets
 * "fit" amounts and time windows through for zarnel fit.
 */
#include "model/toml_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/toml_model_writer.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The example of the model form: Sr-90 with Y-90 born partly in
// compartments Y-90 lacks.
constexpr const char* kSrY = R"(title = "Sr-90 ingestion with Y-90"

[[nuclide]]
name = "Sr-90"
half_life_d = 10512
daughters = [{ name = "Y-90", branching = 1.0 }]
compartments = ["St", "SI", "Blood", "Bone", "UB", "Urine", "Feces"]
excretion = ["Urine", "Feces"]          # sinks: no decay, not in the body
transfers = [["St", "SI", 24], ["SI", "Blood", 1.8], ["SI", "Feces", 4.2],
             ["Blood", "Bone", 0.9], ["Bone", "Blood", 0.002], ["Blood", "UB", 0.5],
             ["UB", "Urine", 12]]

[[nuclide]]
name = "Y-90"
half_life_d = 2.67
compartments = ["Blood", "Bone", "UB", "Urine", "Feces", "GI"]
excretion = ["Urine", "Feces"]
transfers = [["Blood", "Bone", 0.6], ["Blood", "UB", 1.2], ["UB", "Urine", 12]]
born_in = { St = "GI", SI = "GI" }

[[intake]]
nuclide = "Sr-90"
into = { St = 1.0 }
amount = 1.0
at_d = 0

[[intake]]
nuclide = "Sr-90"
into = { St = 1.0 }
rate_per_d = 2
from_d = 10
to_d = 20

[output]
times_d = [1, 2, 5, 10, 30, 100, 365, 1000, 18250]
groups = { Skeleton = ["Bone"], Gut = ["St", "SI", "GI"] }
)";

TEST(TomlModel, ReadsTheExampleWhole) {
  Result<TomlModel> result = ParseTomlModel(kSrY, "sr90.toml");
  ASSERT_TRUE(result) << result.error().Text();
  // Y-90 in the bone and the gut leaves only by decay: said, not refused.
  ASSERT_EQ(result->warnings.size(), 2u);
  EXPECT_THAT(result->warnings[0].Text(),
              HasSubstr("line 16: nuclide[1].compartments[1]: \"Bone\" of \"Y-90\" receives "
                        "activity but has no transfer out"));
  // Index 5 is the sixth entry of Y-90's list, "GI", which is reachable only through born_in.
  EXPECT_THAT(result->warnings[1].Text(), HasSubstr("nuclide[1].compartments[5]: \"GI\" of"));
  const ChainModel& model = result->model;
  EXPECT_EQ(model.title, "Sr-90 ingestion with Y-90");
  ASSERT_EQ(model.nuclides.size(), 2u);
  const ChainNuclide& sr = model.nuclides[0];
  EXPECT_EQ(sr.name, "Sr-90");
  EXPECT_EQ(sr.half_life_d, 10512);
  EXPECT_EQ(sr.compartments.size(), 7u);
  // The sink flags run parallel to compartments: only Urine and Feces, the names in excretion, are
  // true.
  EXPECT_EQ(sr.sink, (std::vector<bool>{false, false, false, false, false, true, true}));
  ASSERT_EQ(sr.transfers.size(), 7u);
  // Transfers hold compartment indices, not names. The third transfer, SI to Feces, becomes 1 to
  // 6.
  EXPECT_EQ(sr.transfers[2].from, 1);
  EXPECT_EQ(sr.transfers[2].to, 6);
  EXPECT_EQ(sr.transfers[2].rate_per_d, 4.2);
  ASSERT_EQ(sr.daughters.size(), 1u);
  // A daughter refers to its nuclide by index in model.nuclides, and Y-90 is entry 1.
  EXPECT_EQ(sr.daughters[0].nuclide, 1);
  EXPECT_EQ(sr.daughters[0].branching, 1.0);

  const ChainNuclide& y = model.nuclides[1];
  // St, a compartment Y-90 lacks, maps through born_in to GI (index 5). Blood maps by its own
  // name. A name with neither gives -1. Because born_in may not name a compartment the daughter
  // has, the two ways never conflict.
  EXPECT_EQ(y.BirthCompartment("St"), 5);     // born_in
  EXPECT_EQ(y.BirthCompartment("Blood"), 0);  // same name
  EXPECT_EQ(y.BirthCompartment("Kidney"), -1);

  ASSERT_EQ(model.intakes.size(), 2u);
  // amount and at_d give an Acute intake. rate_per_d with from_d and to_d give a Constant one.
  EXPECT_EQ(model.intakes[0].kind, IntakeKind::Acute);
  EXPECT_EQ(model.intakes[0].amount_bq, 1.0);
  EXPECT_EQ(model.intakes[1].kind, IntakeKind::Constant);
  EXPECT_EQ(model.intakes[1].rate_bq_per_d, 2);
  EXPECT_EQ(model.intakes[1].from_d, 10);
  EXPECT_EQ(model.intakes[1].to_d, 20);
  EXPECT_EQ(model.times_d, (std::vector<double>{1, 2, 5, 10, 30, 100, 365, 1000, 18250}));
  // Groups in file order, not in key order.
  ASSERT_EQ(model.groups.size(), 2u);
  EXPECT_EQ(model.groups[0].name, "Skeleton");
  EXPECT_EQ(model.groups[1].name, "Gut");
  EXPECT_EQ(model.groups[1].compartments, (std::vector<std::string>{"St", "SI", "GI"}));
}

// The times_d line is swapped for a grid. With per_decade 2 the points are 0.01·10^(i/2) while
// below to_d, which gives eight points up to 31.6, and then to_d itself, 50, is added as the
// ninth.
TEST(TomlModel, GridTimesAreLogarithmicAndEndOnTheLastTime) {
  const std::string text = std::string(kSrY).replace(
      std::string(kSrY).find("times_d = ["),
      std::string("times_d = [1, 2, 5, 10, 30, 100, 365, 1000, 18250]").size(),
      "grid = { from_d = 0.01, to_d = 50, per_decade = 2 }");
  Result<TomlModel> result = ParseTomlModel(text, "m.toml");
  ASSERT_TRUE(result) << result.error().Text();
  const std::vector<double>& t = result->model.times_d;
  // 0.01, 0.0316, 0.1, 0.316, 1, 3.16, 10, 31.6, then the end 50.
  ASSERT_EQ(t.size(), 9u);
  // The first and last points are exactly from_d and to_d. Points in between come from powers and
  // are compared to within a few ulps.
  EXPECT_EQ(t[0], 0.01);
  EXPECT_DOUBLE_EQ(t[1], 0.01 * std::sqrt(10.0));
  EXPECT_DOUBLE_EQ(t[4], 1.0);
  EXPECT_DOUBLE_EQ(t[6], 10.0);
  EXPECT_EQ(t[8], 50);
}

// stable = true stands in place of half_life_d, and DecayConstant is then 0.
TEST(TomlModel, StableNuclideHasNoDecay) {
  constexpr const char* kText = R"(
[[nuclide]]
name = "tracer"
stable = true
compartments = ["A", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 0.5]]
[[intake]]
nuclide = "tracer"
into = { A = 1 }
amount = 1
[output]
times_d = [1]
)";
  Result<TomlModel> result = ParseTomlModel(kText, "m.toml");
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->model.nuclides[0].DecayConstant(), 0);
}

// A small valid model that the rejection cases below change in one place.
constexpr const char* kBase = R"([[nuclide]]
name = "P"
half_life_d = 10
daughters = [{ name = "D", branching = 1.0 }]
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "B", 1], ["B", "Urine", 2]]

[[nuclide]]
name = "D"
half_life_d = 1
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 3], ["B", "Urine", 1]]

[[intake]]
nuclide = "P"
into = { A = 1.0 }
amount = 1
at_d = 0

[output]
times_d = [1, 2]
)";

// One edit of kBase and what the parse must then report. Lines are counted in the edited text.
struct Change {
  const char* name;
  const char* find;  // text of kBase to replace ("" appends `replace`)
  const char* replace;
  int line;              // expected line (0: none)
  const char* path;      // expected key path at the start of the message
  const char* fragment;  // expected in the message
};

// If `find` is not in kBase, the EXPECT_NE fails the test and the text comes back unedited, so the
// case then also fails on its own assertions.
std::string Changed(const Change& change) {
  std::string text = kBase;
  if (std::string(change.find).empty()) return text + change.replace;
  const std::size_t at = text.find(change.find);
  EXPECT_NE(at, std::string::npos) << change.name << ": no \"" << change.find << "\" in the base";
  if (at == std::string::npos) return text;
  return text.replace(at, std::string(change.find).size(), change.replace);
}

// Every Change case edits this text, so it must parse with no warnings for each refusal or warning
// to be due to the edit alone.
TEST(TomlModel, BaseOfTheCasesIsValid) {
  Result<TomlModel> result = ParseTomlModel(kBase, "m.toml");
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_TRUE(result->warnings.empty());
}

TEST(TomlModel, RejectsWithFileLineKeyAndReason) {
  const Change cases[] = {
      {"not TOML", "name = \"P\"", "name = ", 2, "", "not a valid TOML file"},
      {"unknown top key", "[[nuclide]]\nname = \"P\"", "titel = \"x\"\n[[nuclide]]\nname = \"P\"",
       1, "titel", "unknown key (the keys here are title, nuclide, intake, output, uncertainty)"},
      {"typo in a nuclide key", "half_life_d = 10", "halflife_d = 10", 3, "nuclide[0].halflife_d",
       "unknown key (the keys here are name, half_life_d"},
      {"typo in an intake key", "amount = 1", "amout = 1", 19, "intake[0].amout", "unknown key"},
      {"typo in output", "times_d = [1, 2]", "time_d = [1, 2]", 23, "output.time_d", "unknown key"},
      {"unknown compartment in a transfer", "[\"A\", \"B\", 1]", "[\"A\", \"Bx\", 1]", 7,
       "nuclide[0].transfers[0][1]",
       "no compartment \"Bx\" in \"P\" (its compartments are A, B, Urine)"},
      {"negative rate", "[\"B\", \"Urine\", 2]", "[\"B\", \"Urine\", -2]", 7,
       "nuclide[0].transfers[1][2]", "-2 is negative"},
      {"infinite rate", "[\"B\", \"Urine\", 2]", "[\"B\", \"Urine\", inf]", 7,
       "nuclide[0].transfers[1][2]", "not finite"},
      {"nan rate", "[\"B\", \"Urine\", 2]", "[\"B\", \"Urine\", nan]", 7,
       "nuclide[0].transfers[1][2]", "not finite"},
      {"rate as text", "[\"B\", \"Urine\", 2]", "[\"B\", \"Urine\", \"2\"]", 7,
       "nuclide[0].transfers[1][2]", "expected a number, found a string"},
      {"short transfer", "[\"B\", \"Urine\", 2]", "[\"B\", \"Urine\"]", 7,
       "nuclide[0].transfers[1]", "this one has 2 entries"},
      {"transfer to itself", "[\"A\", \"B\", 1]", "[\"A\", \"A\", 1]", 7, "nuclide[0].transfers[0]",
       "to itself"},
      {"transfer out of a sink", "[\"A\", \"Urine\", 3]", "[\"Urine\", \"A\", 3]", 14,
       "nuclide[1].transfers[0]", "out of the excretion sink \"Urine\" (sinks only receive)"},
      {"pair twice", "[\"B\", \"Urine\", 2]]", "[\"B\", \"Urine\", 2], [\"A\", \"B\", 4]]", 7,
       "nuclide[0].transfers[2]", "a second transfer from \"A\" to \"B\""},
      {"duplicate compartment",
       "[\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"B\"",
       "[\"A\", \"B\", \"A\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"B\"", 5,
       "nuclide[0].compartments[2]", "a second compartment \"A\" in \"P\""},
      {"duplicate nuclide", "",
       "[[nuclide]]\nname = \"D\"\nhalf_life_d = 1\ncompartments = [\"A\"]\n", 25,
       "nuclide[2].name", "a second nuclide \"D\" (the first is nuclide[1])"},
      {"colon in a name", "[\"A\", \"B\", \"Urine\"]\nexcretion",
       "[\"A\", \"B:1\", \"Urine\"]\nexcretion", 5, "nuclide[0].compartments[1]", "holds a \":\""},
      {"reserved column name", "[\"A\", \"B\", \"Urine\"]\nexcretion",
       "[\"A\", \"body\", \"Urine\"]\nexcretion", 5, "nuclide[0].compartments[1]",
       "\"body\" is the name of a result column"},
      {"unknown sink", "excretion = [\"Urine\"]\ntransfers = [[\"A\", \"B\"",
       "excretion = [\"Urin\"]\ntransfers = [[\"A\", \"B\"", 6, "nuclide[0].excretion[0]",
       "no compartment \"Urin\""},
      {"zero half-life", "half_life_d = 10", "half_life_d = 0", 3, "nuclide[0].half_life_d",
       "not a positive number of days"},
      {"negative half-life", "half_life_d = 10", "half_life_d = -10", 3, "nuclide[0].half_life_d",
       "not a positive number"},
      {"infinite half-life", "half_life_d = 10", "half_life_d = inf", 3, "nuclide[0].half_life_d",
       "not finite"},
      {"no half-life", "half_life_d = 10\n", "", 1, "nuclide[0]", "half_life_d is missing"},
      {"stable with a half-life", "half_life_d = 10", "half_life_d = 10\nstable = true", 3,
       "nuclide[0].half_life_d", "a stable nuclide has no half-life"},
      {"unknown daughter", "{ name = \"D\", branching", "{ name = \"X\", branching", 4,
       "nuclide[0].daughters[0].name", "no nuclide \"X\" in this file (the nuclides are P, D)"},
      {"daughter of itself", "{ name = \"D\", branching", "{ name = \"P\", branching", 4,
       "nuclide[0].daughters[0]", "its own daughter"},
      {"branching above 1", "{ name = \"D\", branching = 1.0 }",
       "{ name = \"D\", branching = 1.5 }", 4, "nuclide[0].daughters[0].branching",
       "add up to 1.5, more than 1"},
      {"negative branching", "branching = 1.0", "branching = -0.5", 4,
       "nuclide[0].daughters[0].branching", "negative"},
      {"typo in a daughter", "branching = 1.0", "branch = 1.0", 4, "nuclide[0].daughters[0].branch",
       "unknown key"},
      {"cycle",
       "compartments = [\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\"",
       "daughters = [{ name = \"P\", branching = 0.5 }]\ncompartments = [\"A\", \"B\", \"Urine\"]\n"
       "excretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\"",
       4, "nuclide[0].daughters", "runs in a circle: P -> D -> P"},
      {"daughter without a place",
       "compartments = [\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", 3], [\"B\", \"Urine\", 1]]",
       "compartments = [\"A\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", "
       "3]]",
       4, "nuclide[0].daughters[0]",
       "\"D\" born in \"P\"'s compartment \"B\" has no place: \"D\" has no compartment \"B\" and "
       "its "
       "born_in does not name one"},
      {"born_in to an unknown compartment",
       "compartments = [\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", 3], [\"B\", \"Urine\", 1]]",
       "compartments = [\"A\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", 3]]\n"
       "born_in = { B = \"C\" }",
       15, "nuclide[1].born_in.B", "no compartment \"C\" in \"D\""},
      {"born_in from a compartment no parent has", "[\"B\", \"Urine\", 1]]",
       "[\"B\", \"Urine\", 1]]\nborn_in = { Q = \"A\" }", 15, "nuclide[1].born_in.Q",
       "no parent of \"D\" has a compartment \"Q\""},
      {"born_in where the daughter has the compartment", "[\"B\", \"Urine\", 1]]",
       "[\"B\", \"Urine\", 1]]\nborn_in = { B = \"A\" }", 15, "nuclide[1].born_in.B",
       "has a compartment \"B\" of its own"},
      {"born_in into a sink",
       "compartments = [\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", 3], [\"B\", \"Urine\", 1]]",
       "compartments = [\"A\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", 3]]\n"
       "born_in = { B = \"Urine\" }",
       15, "nuclide[1].born_in.B", "cannot be born into the excretion sink \"Urine\""},
      {"born_in in a nuclide without parents",
       "transfers = [[\"A\", \"B\", 1], [\"B\", \"Urine\", 2]]",
       "transfers = [[\"A\", \"B\", 1], [\"B\", \"Urine\", 2]]\nborn_in = { X = \"A\" }", 8,
       "nuclide[0].born_in", "no nuclide's daughter"},
      {"parent compartment is the daughter's sink",
       "compartments = [\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", "
       "\"Urine\", 3], [\"B\", \"Urine\", 1]]",
       "compartments = [\"A\", \"B\", \"Urine\"]\nexcretion = [\"Urine\", \"B\"]\ntransfers = "
       "[[\"A\", \"Urine\", 3]]",
       4, "nuclide[0].daughters[0]", "would go to \"D\"'s excretion sink"},
      {"stable daughter", "name = \"D\"\nhalf_life_d = 1", "name = \"D\"\nstable = true", 4,
       "nuclide[0].daughters[0]", "is stable"},
      {"intake of an unknown nuclide", "nuclide = \"P\"", "nuclide = \"Q\"", 17,
       "intake[0].nuclide", "no nuclide \"Q\""},
      {"intake into an unknown compartment", "into = { A = 1.0 }", "into = { C = 1.0 }", 18,
       "intake[0].into.C", "no compartment \"C\" in \"P\""},
      {"negative fraction", "into = { A = 1.0 }", "into = { A = -1.0 }", 18, "intake[0].into.A",
       "negative"},
      {"negative amount", "amount = 1", "amount = -1", 19, "intake[0].amount", "negative"},
      {"route that is not text", "amount = 1", "amount = 1\nroute = 1", 20, "intake[0].route",
       "expected a string, found an integer"},
      {"empty route", "amount = 1", "amount = 1\nroute = \"\"", 20, "intake[0].route",
       "an empty route"},
      {"negative time", "at_d = 0", "at_d = -1", 20, "intake[0].at_d", "negative"},
      {"acute and constant", "at_d = 0", "at_d = 0\nto_d = 5", 16, "intake[0]", "not both"},
      {"neither acute nor constant", "amount = 1\nat_d = 0", "", 16, "intake[0]", "needs amount"},
      {"constant that ends before it starts", "amount = 1\nat_d = 0",
       "rate_per_d = 1\nfrom_d = 5\nto_d = 5", 21, "intake[0].to_d", "must come after from_d"},
      {"constant without an end", "amount = 1\nat_d = 0", "rate_per_d = 1", 16, "intake[0]",
       "to_d is missing"},
      {"no intake", "[[intake]]\nnuclide = \"P\"\ninto = { A = 1.0 }\namount = 1\nat_d = 0\n", "",
       0, "intake", "at least one intake"},
      {"no output", "[output]\ntimes_d = [1, 2]\n", "", 0, "output", "no [output] table"},
      {"times not increasing", "times_d = [1, 2]", "times_d = [1, 2, 2]", 23, "output.times_d[2]",
       "does not come after 2"},
      {"times decreasing", "times_d = [1, 2]", "times_d = [5, 2]", 23, "output.times_d[1]",
       "does not come after 5"},
      {"time zero", "times_d = [1, 2]", "times_d = [0, 2]", 23, "output.times_d[0]",
       "output time 0"},
      {"times and grid", "times_d = [1, 2]",
       "times_d = [1, 2]\ngrid = { from_d = 1, to_d = 2, per_decade = 1 }", 24, "output.grid",
       "not both"},
      {"no times", "times_d = [1, 2]", "", 22, "output", "give times_d or grid"},
      {"grid from 0", "times_d = [1, 2]", "grid = { from_d = 0, to_d = 2, per_decade = 1 }", 23,
       "output.grid.from_d", "cannot start at 0"},
      {"grid backwards", "times_d = [1, 2]", "grid = { from_d = 5, to_d = 2, per_decade = 1 }", 23,
       "output.grid.to_d", "must be above from_d"},
      {"grid without points", "times_d = [1, 2]", "grid = { from_d = 1, to_d = 2, per_decade = 0 }",
       23, "output.grid.per_decade", "at least 1"},
      {"grid with a fractional density", "times_d = [1, 2]",
       "grid = { from_d = 1, to_d = 2, per_decade = 2.5 }", 23, "output.grid.per_decade",
       "whole number"},
      {"grid too dense", "times_d = [1, 2]",
       "grid = { from_d = 1e-30, to_d = 1e30, per_decade = 1000000 }", 23, "output.grid",
       "more than 1000000 times"},
      {"group of an unknown compartment", "times_d = [1, 2]",
       "times_d = [1, 2]\ngroups = { G = [\"A\", \"Z\"] }", 24, "output.groups.G[1]",
       "no nuclide has a compartment \"Z\""},
      {"group named like a compartment", "times_d = [1, 2]",
       "times_d = [1, 2]\ngroups = { B = [\"A\"] }", 24, "output.groups.B",
       "has the name of a compartment"},
      {"group member twice", "times_d = [1, 2]",
       "times_d = [1, 2]\ngroups = { G = [\"A\", \"A\"] }", 24, "output.groups.G[1]",
       "listed twice"},
      {"empty group", "times_d = [1, 2]", "times_d = [1, 2]\ngroups = { G = [] }", 24,
       "output.groups.G", "without compartments"},
      {"weighted group of an unknown compartment", "times_d = [1, 2]",
       "times_d = [1, 2]\ngroups = { G = { A = 1, Z = 0.5 } }", 24, "output.groups.G.Z",
       "no nuclide has a compartment \"Z\""},
      {"negative weight", "times_d = [1, 2]", "times_d = [1, 2]\ngroups = { G = { A = -0.1 } }", 24,
       "output.groups.G.A", "negative"},
      {"weight that is no number", "times_d = [1, 2]",
       "times_d = [1, 2]\ngroups = { G = { A = \"x\" } }", 24, "output.groups.G.A",
       "found a string"},
      {"infinite weight", "times_d = [1, 2]", "times_d = [1, 2]\ngroups = { G = { A = inf } }", 24,
       "output.groups.G.A", "finite"},
      {"weight that is not a number", "times_d = [1, 2]",
       "times_d = [1, 2]\ngroups = { G = { A = nan } }", 24, "output.groups.G.A", "finite"},
      {"empty weighted group", "times_d = [1, 2]", "times_d = [1, 2]\ngroups = { G = {} }", 24,
       "output.groups.G", "without compartments"},
      {"group that is a number", "times_d = [1, 2]", "times_d = [1, 2]\ngroups = { G = 3 }", 24,
       "output.groups.G", "a list of compartments or a table of weights"},
  };
  for (const Change& change : cases) {
    const std::string text = Changed(change);
    Result<TomlModel> result = ParseTomlModel(text, "m.toml");
    ASSERT_FALSE(result) << change.name << ": accepted\n" << text;
    const Error& error = result.error();
    EXPECT_EQ(error.file, "m.toml") << change.name;
    // The message is shown on failure so that a wrong line can be matched to the edited text.
    EXPECT_EQ(error.line, change.line) << change.name << ": " << error.Text();
    const std::string path = change.path;
    if (!path.empty()) {
      // rfind with position 0 can only match at the start, so this checks that the message begins
      // with the path and ": ".
      EXPECT_EQ(error.message.rfind(path + ": ", 0), 0u) << change.name << ": " << error.Text();
    }
    EXPECT_THAT(error.message, HasSubstr(change.fragment)) << change.name;
  }
}

// The route is stored as the exact string given and survives a write by TomlModelText followed by
// a second parse.
TEST(TomlModel, IntakeRouteIsKeptAsWrittenAndWrittenBack) {
  Change change{"route", "amount = 1", "amount = 1\nroute = \"Inhalation, type F\"", 0, "", ""};
  Result<TomlModel> result = ParseTomlModel(Changed(change), "m.toml");
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->model.intakes[0].route, "Inhalation, type F");
  Result<TomlModel> again = ParseTomlModel(TomlModelText(result->model, {}), "again.toml");
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(again->model.intakes[0].route, "Inhalation, type F");
  // Without the key the route is empty, and nothing is written for it.
  Result<TomlModel> plain = ParseTomlModel(kBase, "m.toml");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->model.intakes[0].route, "");
  // An empty route writes no route key, so the written text of a plain model has no "route" at
  // all.
  EXPECT_THAT(TomlModelText(plain->model, {}), Not(HasSubstr("route")));
}

// A group is either a list, with empty weights, or a table of weights. "Ones", whose weights are
// all 1, comes back with empty weights like a plain list.
TEST(TomlModel, WeightedGroupsAreReadAndWrittenBack) {
  Change change{"weighted",
                "times_d = [1, 2]",
                "times_d = [1, 2]\ngroups = { Liver = { B = 1.0, A = 0.1 }, Plain = [\"A\", "
                "\"B\"], Ones = { A = 1, B = 1 } }",
                0,
                "",
                ""};
  Result<TomlModel> result = ParseTomlModel(Changed(change), "m.toml");
  ASSERT_TRUE(result) << result.error().Text();
  Result<TomlModel> again = ParseTomlModel(TomlModelText(result->model, {}), "again.toml");
  ASSERT_TRUE(again) << again.error().Text();
  // The same checks run on the first parse and on the parse of the written text, so the writer has
  // to keep group order and weights.
  for (const Result<TomlModel>* read : {&result, &again}) {
    const std::vector<ChainGroup>& groups = (*read)->model.groups;
    ASSERT_EQ(groups.size(), 3u);
    // In the file's order, with the weights as given; all weights 1 is the
    // plain sum.
    EXPECT_EQ(groups[0].compartments, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(groups[0].weights, (std::vector<double>{1.0, 0.1}));
    EXPECT_EQ(groups[1].compartments, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(groups[1].weights.empty());
    EXPECT_TRUE(groups[2].weights.empty());
    // Weight(i) gives the i-th weight when there are weights, and 1.0 for a plain list.
    EXPECT_EQ(groups[0].Weight(1), 0.1);
    EXPECT_EQ(groups[1].Weight(1), 1.0);
  }
}

// Each edit is accepted with exactly one warning, in the same line-and-path form as a refusal.
// Sink-like names are found whatever their case. A transfer at rate 0 counts as none. The last
// case removes D's way out of B, into which D is born from P's B.
TEST(TomlModel, WarnsAboutDoubtfulIntakesAndCompartments) {
  const Change cases[] = {
      {"fractions below 1", "into = { A = 1.0 }", "into = { A = 0.5, B = 0.3 }", 18,
       "intake[0].into", "add up to 0.8, not 1"},
      {"fractions above 1", "into = { A = 1.0 }", "into = { A = 0.7, B = 0.4 }", 18,
       "intake[0].into", "add up to 1.1, not 1"},
      {"acute intake after the last time", "at_d = 0", "at_d = 3", 16, "intake[0]",
       "comes after the last output time (2 d)"},
      {"constant intake after the last time", "amount = 1\nat_d = 0",
       "rate_per_d = 1\nfrom_d = 2\nto_d = 5", 16, "intake[0]",
       "begins at or after the last output time"},
      {"a sink-like name not listed as a sink",
       "\"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]",
       "\"Urine\", \"feces\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]", 12,
       "nuclide[1].compartments[3]", "\"feces\" of \"D\" is not listed in excretion"},
      {"faeces in capitals",
       "\"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]",
       "\"Urine\", \"FAECES\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]", 12,
       "nuclide[1].compartments[3]", "\"FAECES\" of \"D\" is not listed in excretion"},
      {"excreta", "\"Urine\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]",
       "\"Urine\", \"Excreta\"]\nexcretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]", 12,
       "nuclide[1].compartments[3]", "\"Excreta\" of \"D\" is not listed in excretion"},
      {"no sinks at all", "excretion = [\"Urine\"]\ntransfers = [[\"A\", \"Urine\", 3]",
       "excretion = []\ntransfers = [[\"A\", \"Urine\", 3]", 12, "nuclide[1].compartments[2]",
       "\"Urine\" of \"D\" is not listed in excretion"},
      {"a compartment that only decays", "[[\"A\", \"B\", 1], [\"B\", \"Urine\", 2]]",
       "[[\"A\", \"B\", 1]]", 5, "nuclide[0].compartments[1]",
       "\"B\" of \"P\" receives activity but has no transfer out"},
      {"a transfer of rate 0 is none", "[[\"A\", \"B\", 1], [\"B\", \"Urine\", 2]]",
       "[[\"A\", \"B\", 1], [\"B\", \"Urine\", 0]]", 5, "nuclide[0].compartments[1]",
       "receives activity but has no transfer out"},
      {"a daughter born where it cannot leave", ", [\"B\", \"Urine\", 1]]", "]", 12,
       "nuclide[1].compartments[1]", "\"B\" of \"D\" receives activity"},
  };
  for (const Change& change : cases) {
    Result<TomlModel> result = ParseTomlModel(Changed(change), "m.toml");
    ASSERT_TRUE(result) << change.name << ": " << result.error().Text();
    ASSERT_EQ(result->warnings.size(), 1u) << change.name;
    const Error& warning = result->warnings[0];
    EXPECT_EQ(warning.line, change.line) << change.name << ": " << warning.Text();
    EXPECT_EQ(warning.message.rfind(std::string(change.path) + ": ", 0), 0u) << warning.Text();
    EXPECT_THAT(warning.message, HasSubstr(change.fragment)) << change.name;
  }
}

// Bytes beyond ASCII pass inside strings, quoted keys and comments. In any other place the file is
// refused before parsing, with the line where the bytes stand.
TEST(TomlModel, NonAsciiOnlyInStringsAndComments) {
  // Accepted in strings, quoted keys and comments.
  std::string text = kBase;
  // 10 is the length of `name = "P"`. The stray quote after the comment's bytes checks that a
  // quote inside a comment opens no string.
  text.replace(text.find("name = \"P\""), 10, "name = \"P\" # caf\xc3\xa9 \"");
  // 16 is the length of `times_d = [1, 2]`. The group name is a quoted key that holds bytes beyond
  // ASCII.
  text.replace(text.find("times_d = [1, 2]"), 16,
               "times_d = [1, 2]\ngroups = { \"Skelett-\xc3\xa9\" = [\"A\"] }");
  Result<TomlModel> ok = ParseTomlModel(text, "m.toml");
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->model.groups[0].name, "Skelett-\xc3\xa9");
  // Refused before the parser meets it elsewhere, with its line.
  const std::pair<const char*, const char*> refused[] = {
      {"\xc3\xa9 = 1\n", "beyond ASCII outside a string"},
      {"x = 1 \xef\xbb\xbd\n", "beyond ASCII outside a string"},
      {"x = \"\"\"a\"\"\"\"\" \xc3\xa9\n", "beyond ASCII outside a string"},
      {"x = 'caf\xc3\xa9'\n", "in a literal"},
      {"x = \"\\\xc3\xa9\"\n", "a backslash before"},
      {"x = \"\xc3\"\n", "not UTF-8"},
      {"# \xed\xa0\x80\n", "not UTF-8"},
  };
  for (const auto& [bare, fragment] : refused) {
    Result<TomlModel> r = ParseTomlModel(std::string(kBase) + bare, "m.toml");
    ASSERT_FALSE(r) << bare;
    EXPECT_EQ(r.error().line, 24) << bare;
    EXPECT_THAT(r.error().message, HasSubstr(fragment)) << bare;
  }
}

// A UTF-8 byte-order mark at the very start (as some editors write one) is
// read past; anywhere else it is a character like any other, and refused
// outside strings with the line it stands on.
TEST(TomlModel, AByteOrderMarkAtTheStartIsReadPast) {
  const std::string bom = "\xEF\xBB\xBF";
  // Prefixing the mark must change nothing that was read, so both parses are compared.
  Result<TomlModel> with = ParseTomlModel(bom + kBase, "m.toml");
  ASSERT_TRUE(with) << with.error().Text();
  Result<TomlModel> without = ParseTomlModel(kBase, "m.toml");
  ASSERT_TRUE(without) << without.error().Text();
  EXPECT_EQ(with->model.nuclides[0].name, without->model.nuclides[0].name);
  EXPECT_EQ(with->model.times_d, without->model.times_d);

  for (const std::string& text : {bom + bom + kBase, std::string(kBase) + bom + "x = 1\n"}) {
    Result<TomlModel> refused = ParseTomlModel(text, "m.toml");
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message, HasSubstr("beyond ASCII outside a string"));
    EXPECT_EQ(refused.error().line, text.starts_with(bom + bom) ? 1 : 24);
  }
}

// A text with no nuclide gets a message with the path "nuclide" and no line.
TEST(TomlModel, RejectsAModelWithoutNuclides) {
  Result<TomlModel> result = ParseTomlModel("[output]\ntimes_d = [1]\n", "m.toml");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            "m.toml: nuclide: no [[nuclide]]: a model needs at least one nuclide");
}

// A key that is not bare, such as "a b", is quoted inside the path.
TEST(TomlModel, QuotesOddKeysInThePath) {
  std::string text = kBase;
  text.replace(text.find("into = { A = 1.0 }"), 18, "into = { \"a b\" = 1.0 }");
  Result<TomlModel> result = ParseTomlModel(text, "m.toml");
  ASSERT_FALSE(result);
  EXPECT_EQ(
      result.error().Text(),
      "m.toml, line 18: intake[0].into.\"a b\": no compartment \"a b\" in \"P\" (its compartments "
      "are A, B, Urine)");
}

// Unknowns for zarnel fit: refused where a model must give numbers, with the
// key and its line; read where a fit asks for them.
TEST(TomlModel, UnknownIntakesOnlyForAFit) {
  const Change unknowns[] = {
      {"unknown amount", "amount = 1", "amount = \"fit\"", 19, "intake[0].amount",
       "\"fit\" leaves the intake unknown, and only zarnel fit estimates it"},
      {"unknown rate", "amount = 1\nat_d = 0", "rate_per_d = \"fit\"\nto_d = 5", 19,
       "intake[0].rate_per_d", "only zarnel fit estimates it"},
      {"unknown time", "amount = 1\nat_d = 0",
       "amount = \"fit\"\nat_d = { from_d = -30, to_d = 0 }", 19, "intake[0].amount",
       "only zarnel fit"},
  };
  for (const Change& change : unknowns) {
    Result<TomlModel> refused = ParseTomlModel(Changed(change), "m.toml");
    ASSERT_FALSE(refused) << change.name;
    EXPECT_EQ(refused.error().line, change.line) << refused.error().Text();
    EXPECT_EQ(refused.error().message.rfind(std::string(change.path) + ": ", 0), 0u)
        << refused.error().Text();
    EXPECT_THAT(refused.error().message, HasSubstr(change.fragment)) << change.name;
    Result<TomlModel> read = ParseTomlModel(Changed(change), "m.toml", ModelUnknowns::Allowed);
    ASSERT_TRUE(read) << change.name << ": " << read.error().Text();
    EXPECT_TRUE(read->model.intakes[0].fit_amount) << change.name;
    EXPECT_TRUE(HasUnknowns(read->model));
  }
  // A window alone (with a number for the amount) is refused by name too.
  Result<TomlModel> window = ParseTomlModel(
      Changed({"", "at_d = 0", "at_d = { from_d = -30, to_d = 0 }", 0, "", ""}), "m.toml");
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().Text(),
            "m.toml, line 20: intake[0].at_d: a time window leaves the intake time unknown, and "
            "only zarnel fit estimates it; give the time in days here, or run zarnel fit and use "
            "its --fitted-model");

  // A "fit" amount with a window is read as fit_time together with the window's bounds in days.
  Result<TomlModel> timed =
      ParseTomlModel(Changed({"", "amount = 1\nat_d = 0",
                              "amount = \"fit\"\nat_d = { from_d = -30, to_d = -2.5 }", 0, "", ""}),
                     "m.toml", ModelUnknowns::Allowed);
  ASSERT_TRUE(timed) << timed.error().Text();
  const ChainIntake& intake = timed->model.intakes[0];
  EXPECT_EQ(intake.line, 16);  // where its [[intake]] stands, for messages about it
  EXPECT_TRUE(intake.fit_time);
  EXPECT_EQ(intake.earliest_d, -30);
  EXPECT_EQ(intake.latest_d, -2.5);
  // The writer keeps the unknowns, and they read back the same.
  Result<TomlModel> again =
      ParseTomlModel(TomlModelText(timed->model, {}), "w.toml", ModelUnknowns::Allowed);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_TRUE(again->model.intakes[0].fit_amount);
  EXPECT_TRUE(again->model.intakes[0].fit_time);
  EXPECT_EQ(again->model.intakes[0].earliest_d, -30);
  EXPECT_EQ(again->model.intakes[0].latest_d, -2.5);
}

TEST(TomlModel, RejectsUnknownsThatAFitCannotTake) {
  const Change cases[] = {
      {"another string", "amount = 1", "amount = \"fitted\"", 19, "intake[0].amount",
       "expected a number (Bq) or \"fit\", found the string \"fitted\""},
      {"a window with a known amount", "at_d = 0", "at_d = { from_d = -30, to_d = 0 }", 20,
       "intake[0].at_d", "needs amount = \"fit\" too"},
      {"a window that ends before it starts", "amount = 1\nat_d = 0",
       "amount = \"fit\"\nat_d = { from_d = 0, to_d = -30 }", 20, "intake[0].at_d.to_d",
       "to_d (-30) must come after from_d (0)"},
      {"a window without an end", "amount = 1\nat_d = 0", "amount = \"fit\"\nat_d = { from_d = 0 }",
       20, "intake[0].at_d", "to_d is missing"},
      {"a typo in a window", "amount = 1\nat_d = 0",
       "amount = \"fit\"\nat_d = { from_d = 0, to = 5 }", 20, "intake[0].at_d.to", "unknown key"},
      {"a window beyond the limits", "amount = 1\nat_d = 0",
       "amount = \"fit\"\nat_d = { from_d = -1e31, to_d = 0 }", 20, "intake[0].at_d.from_d",
       "out of range"},
      {"two windows", "amount = 1\nat_d = 0",
       "amount = \"fit\"\nat_d = { from_d = -3, to_d = 0 }\n[[intake]]\nnuclide = \"P\"\n"
       "into = { A = 1.0 }\namount = \"fit\"\nat_d = { from_d = -5, to_d = 0 }",
       25, "intake[1].at_d", "the first is intake[0]"},
  };
  for (const Change& change : cases) {
    // Allowed is passed on purpose, so each refusal comes from the rules for unknowns and not from
    // the default refusal.
    Result<TomlModel> result = ParseTomlModel(Changed(change), "m.toml", ModelUnknowns::Allowed);
    ASSERT_FALSE(result) << change.name;
    EXPECT_EQ(result.error().line, change.line) << change.name << ": " << result.error().Text();
    EXPECT_EQ(result.error().message.rfind(std::string(change.path) + ": ", 0), 0u)
        << result.error().Text();
    EXPECT_THAT(result.error().message, HasSubstr(change.fragment)) << change.name;
  }
}

}  // namespace
}  // namespace zarnel
