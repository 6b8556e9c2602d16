#include "dose/committed_dose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

#include "model/toml_model.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;

constexpr double kLn2 = std::numbers::ln2;
constexpr double kSecondsPerDay = 86400;
constexpr double kFiftyYearsD = 50 * 365.25;

// The exact solver against closed forms: its matrix exponential keeps about
// 13 digits; 1e-10 leaves room for the rounding of the closed forms over
// 50 years of decay.
constexpr double kTolerance = 1e-10;

void ExpectClose(double actual, double expected, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), kTolerance * std::fabs(expected) + 1e-300)
      << what << ": " << actual << " against " << expected;
}

ChainModel Model(const std::string& text) {
  Result<TomlModel> read = ParseTomlModel(text, "m.toml");
  EXPECT_TRUE(read) << read.error().Text();
  return read ? read->model : ChainModel{};
}

template <typename T>
T Read(Result<T> result) {
  EXPECT_TRUE(result) << result.error().Text();
  return result ? *result : T{};
}

// A number as TOML or CSV text that reads back to the same double.
std::string Text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// Transformations over [0, t] (days) of a compartment whose activity is
// A0 e^{-a t}, a per day: 86400 A0 (1 - e^{-a t}) / a.
double Decaying(double a0, double a, double t) {
  return kSecondsPerDay * a0 * -std::expm1(-a * t) / a;
}

// The one-compartment model: 1 compartment A cleared to Out at k per day,
// half-life h days; the intake is given by `intake` (TOML lines).
std::string OneCompartment(double k, double half_life, const std::string& intake) {
  return "[[nuclide]]\nname = \"X\"\nhalf_life_d = " + Text(half_life) +
         "\ncompartments = [\"A\", \"Out\"]\nexcretion = [\"Out\"]\n"
         "transfers = [[\"A\", \"Out\", " +
         Text(k) + "]]\n[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\n" + intake +
         "\n[output]\ntimes_d = [1]\n";
}

// S-coefficients of X for one target T with weight 1.
SCoefficientTable OneTarget(double s) {
  return Read(ReadSCoefficientTable(
      "nuclide,source,target,sv_per_transformation\nX,A,T," + Text(s) + "\n", "s.csv"));
}
TissueWeights WeightOne() { return Read(ReadTissueWeights("target,weight\nT,1\n", "w.csv")); }

TEST(CommittedDose, OneCompartmentAgainstItsClosedForm) {
  const double k = 0.1, half_life = 30, s = 2e-15;
  const ChainModel model = Model(OneCompartment(k, half_life, "amount = 1000\nat_d = 0"));
  auto dose =
      DoseFromSCoefficients(model, "m.toml", OneTarget(s), nullptr, WeightOne(), kFiftyYearsD);
  ASSERT_TRUE(dose) << dose.error().Text();
  const double u = Decaying(1000, k + kLn2 / half_life, kFiftyYearsD);
  ASSERT_EQ(dose->intakes.size(), 1u);
  ASSERT_EQ(dose->intakes[0].sources.size(), 1u);
  ExpectClose(dose->intakes[0].sources[0].number, u, "U~ of A");
  ExpectClose(dose->intakes[0].equivalent_sv[0], u * s, "H_T");
  ExpectClose(dose->effective_sv, u * s, "E");
  EXPECT_TRUE(dose->warnings.empty());
}

// Two compartments in series, A -> B at k1, B -> Out at k2, with decay l:
//   A_A = e^{-(k1 + l) t},  A_B = k1 (e^{-(k1 + l) t} - e^{-(k2 + l) t}) / (k2 - k1)
// per Bq; two targets with their weights, each compartment its own source.
TEST(CommittedDose, TwoCompartmentsTwoTargetsAgainstHandValues) {
  const double k1 = 0.5, k2 = 0.02, l = kLn2 / 100;
  const std::string text =
      "[[nuclide]]\nname = \"X\"\nhalf_life_d = 100\ncompartments = [\"A\", \"B\", \"Out\"]\n"
      "excretion = [\"Out\"]\ntransfers = [[\"A\", \"B\", 0.5], [\"B\", \"Out\", 0.02]]\n"
      "[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\namount = 200\n"
      "[output]\ntimes_d = [1]\n";
  const SCoefficientTable s = Read(
      ReadSCoefficientTable("nuclide,source,target,sv_per_transformation\n"
                            "X,A,Liver,1e-15\nX,A,Lung,2e-16\nX,B,Liver,3e-16\nX,B,Lung,4e-15\n"
                            "Other,A,Nowhere,1\n",  // another nuclide's rows: not used
                            "s.csv"));
  const TissueWeights w = Read(ReadTissueWeights("target,weight\nLiver,0.3\nLung,0.7\n", "w.csv"));
  auto dose = DoseFromSCoefficients(Model(text), "m.toml", s, nullptr, w, kFiftyYearsD);
  ASSERT_TRUE(dose) << dose.error().Text();

  const double t = kFiftyYearsD;
  const double u_a = Decaying(200, k1 + l, t);
  const double u_b = 200 * k1 / (k2 - k1) * (Decaying(1, k1 + l, t) - Decaying(1, k2 + l, t));
  const double liver = u_a * 1e-15 + u_b * 3e-16;
  const double lung = u_a * 2e-16 + u_b * 4e-15;
  EXPECT_EQ(dose->targets, (std::vector<std::string>{"Liver", "Lung"}));
  ExpectClose(dose->equivalent_sv[0], liver, "H_Liver");
  ExpectClose(dose->equivalent_sv[1], lung, "H_Lung");
  ExpectClose(dose->effective_sv, 0.3 * liver + 0.7 * lung, "E");
  EXPECT_TRUE(dose->warnings.empty());
}

// A slow compartment (biological half-time 50 y, half-life 30 y) keeps
// e^{-a T} = 0.16 of its activity at 50 years: the dose counts what decays
// up to then, (1 - e^{-a T}) of the infinite integral, and a commitment
// long enough reaches the infinite integral itself.
TEST(CommittedDose, FiftyYearCutOffAgainstTheInfiniteIntegral) {
  const double k = kLn2 / (50 * 365.25), half_life = 30 * 365.25;
  const double a = k + kLn2 / half_life;
  const ChainModel model = Model(OneCompartment(k, half_life, "amount = 1"));
  const double infinite = kSecondsPerDay / a;
  for (double years : {50.0, 70.0, 1e4}) {
    auto dose = DoseFromSCoefficients(model, "m.toml", OneTarget(1e-15), nullptr, WeightOne(),
                                      years * 365.25);
    ASSERT_TRUE(dose) << dose.error().Text();
    const double cut = infinite * -std::expm1(-a * years * 365.25);
    ExpectClose(dose->intakes[0].sources[0].number, cut, std::to_string(years) + " y");
    if (years == 50) {
      EXPECT_LT(dose->intakes[0].sources[0].number, 0.9 * infinite);
    }
    if (years == 1e4) {
      ExpectClose(dose->intakes[0].sources[0].number, infinite, "infinite");
    }
  }
}

// Each intake is followed for its own commitment period: an intake 30 years
// after the first gives the same dose per Bq, not the 20 years that remain
// to 50 years after the first.
TEST(CommittedDose, IntakesAtDifferentTimesEachHaveTheirOwnCommitment) {
  const double k = kLn2 / (50 * 365.25), half_life = 30 * 365.25;
  const double a = k + kLn2 / half_life;
  std::string text = OneCompartment(k, half_life, "amount = 1\nat_d = 0");
  text += "[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\namount = 3\nat_d = 10957.5\n";
  auto dose = DoseFromSCoefficients(Model(text), "m.toml", OneTarget(1e-15), nullptr, WeightOne(),
                                    kFiftyYearsD);
  ASSERT_TRUE(dose) << dose.error().Text();
  ASSERT_EQ(dose->intakes.size(), 2u);
  const double per_bq = 1e-15 * Decaying(1, a, kFiftyYearsD);
  ExpectClose(dose->intakes[0].effective_sv, per_bq, "first intake");
  ExpectClose(dose->intakes[1].effective_sv, 3 * per_bq, "second intake");
  ExpectClose(dose->effective_sv, 4 * per_bq, "total");
  EXPECT_GT(dose->intakes[1].effective_sv, 1.2 * 3e-15 * Decaying(1, a, 20 * 365.25));
}

// A constant intake is committed day by day: the same as many small acute
// intakes over its interval, each followed for 50 years, and so rate x
// duration x the commitment of 1 Bq.
TEST(CommittedDose, ConstantIntakeIsTheSumOfItsMomentsEachCommitted) {
  const double k = 0.01, half_life = 5000;
  const double a = k + kLn2 / half_life;
  const ChainModel constant =
      Model(OneCompartment(k, half_life, "rate_per_d = 2\nfrom_d = 100\nto_d = 465"));
  auto dose = DoseFromSCoefficients(constant, "m.toml", OneTarget(1e-15), nullptr, WeightOne(),
                                    kFiftyYearsD);
  ASSERT_TRUE(dose) << dose.error().Text();
  EXPECT_EQ(dose->intakes[0].intake_bq, 730);
  ExpectClose(dose->effective_sv, 730 * 1e-15 * Decaying(1, a, kFiftyYearsD), "constant intake");

  // The same activity as 365 daily acute intakes of 2 Bq.
  std::string daily = OneCompartment(k, half_life, "amount = 2\nat_d = 100");
  for (int d = 101; d < 465; ++d) {
    daily +=
        "[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\namount = 2\nat_d = " + std::to_string(d) +
        "\n";
  }
  auto acute = DoseFromSCoefficients(Model(daily), "m.toml", OneTarget(1e-15), nullptr, WeightOne(),
                                     kFiftyYearsD);
  ASSERT_TRUE(acute) << acute.error().Text();
  ExpectClose(acute->effective_sv, dose->effective_sv, "daily acute intakes");
}

// Parent P in A (cleared at kp) makes daughter D in A (cleared at kd): per
// Bq of P, A_D = l_D (e^{-m_P t} - e^{-m_D t}) / (m_D - m_P) with m = l + k,
// whose integral to infinity is l_D / (m_P m_D). Each nuclide's
// transformations take that nuclide's S-coefficients.
TEST(CommittedDose, DaughterTransformationsTakeTheDaughtersCoefficients) {
  const double lp = kLn2 / 2, ld = kLn2 / 0.5, kp = 0.1, kd = 0.3;
  const std::string text =
      "[[nuclide]]\nname = \"P\"\nhalf_life_d = 2\ndaughters = [{ name = \"D\", branching = 1 }]\n"
      "compartments = [\"A\", \"Out\"]\nexcretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", "
      "0.1]]\n"
      "[[nuclide]]\nname = \"D\"\nhalf_life_d = 0.5\ncompartments = [\"A\", \"Out\"]\n"
      "excretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", 0.3]]\n"
      "[[nuclide]]\nname = \"Tracer\"\nstable = true\ncompartments = [\"A\", \"Out\"]\n"
      "excretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", 0.3]]\n"
      "[[intake]]\nnuclide = \"P\"\ninto = { A = 1 }\namount = 1\n"
      "[[intake]]\nnuclide = \"Tracer\"\ninto = { A = 1 }\namount = 1e6\n"
      "[output]\ntimes_d = [1]\n";
  const SCoefficientTable s = Read(ReadSCoefficientTable(
      "nuclide,source,target,sv_per_transformation\nP,A,T,1e-15\nD,A,T,5e-15\n", "s.csv"));
  auto dose = DoseFromSCoefficients(Model(text), "m.toml", s, nullptr, WeightOne(), kFiftyYearsD);
  ASSERT_TRUE(dose) << dose.error().Text();
  const double mp = lp + kp, md = ld + kd;
  const double u_p = kSecondsPerDay / mp, u_d = kSecondsPerDay * ld / (mp * md);
  ExpectClose(dose->intakes[0].effective_sv, u_p * 1e-15 + u_d * 5e-15, "parent and daughter");
  // The stable tracer has no transformations: no dose, and no warning about
  // its lack of coefficients.
  EXPECT_EQ(dose->intakes[1].effective_sv, 0);
  EXPECT_TRUE(dose->intakes[1].sources.empty());
  EXPECT_TRUE(dose->warnings.empty()) << dose->warnings[0].Text();
}

TEST(CommittedDose, RegionMapJoinsCompartmentsAndNamedNuclidesOverrideTheStar) {
  const std::string text =
      "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\ncompartments = [\"A\", \"B\", \"Out\"]\n"
      "excretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", 1], [\"B\", \"Out\", 2]]\n"
      "[[intake]]\nnuclide = \"X\"\ninto = { A = 0.25, B = 0.75 }\namount = 1\n"
      "[output]\ntimes_d = [1]\n";
  const double l = kLn2 / 10;
  const double u_a = 0.25 * kSecondsPerDay / (1 + l), u_b = 0.75 * kSecondsPerDay / (2 + l);
  const SCoefficientTable s = Read(ReadSCoefficientTable(
      "nuclide,source,target,sv_per_transformation\nX,Body,T,1e-15\nX,Gut,T,7e-15\n", "s.csv"));
  struct Case {
    const char* name;
    const char* map;
    double expected;
  } cases[] = {
      {"both in one region", "*,A,Body\n*,B,Body\n", (u_a + u_b) * 1e-15},
      {"the nuclide's record wins over *, before or after it", "X,B,Gut\n*,A,Body\n*,B,Body\n",
       u_a * 1e-15 + u_b * 7e-15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegionMap map =
        Read(ReadRegionMap(std::string("nuclide,compartment,source\n") + c.map, "r.csv"));
    auto dose = DoseFromSCoefficients(Model(text), "m.toml", s, &map, WeightOne(), kFiftyYearsD);
    ASSERT_TRUE(dose) << dose.error().Text();
    ExpectClose(dose->effective_sv, c.expected, c.name);
    EXPECT_TRUE(dose->warnings.empty());
  }
}

// What the dose leaves out is listed, never dropped in silence.
TEST(CommittedDose, WarnsAboutWeightsUnmappedCompartmentsAndMissingCoefficients) {
  const std::string text =
      "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\n"
      "compartments = [\"A\", \"B\", \"C\", \"Never\", \"Out\"]\n"
      "excretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", 1], [\"B\", \"Out\", 2], "
      "[\"C\", \"Out\", 1], [\"Never\", \"Out\", 1]]\n"
      "[[intake]]\nnuclide = \"X\"\ninto = { A = 0.5, B = 0.25, C = 0.25 }\namount = 1\n"
      "[output]\ntimes_d = [1]\n";
  const SCoefficientTable s =
      Read(ReadSCoefficientTable("nuclide,source,target,sv_per_transformation\n"
                                 "X,Body,T1,1e-15\nX,Body,T2,1e-15\nX,Gut,T1,1e-15\n",
                                 "s.csv"));
  // "Never" receives nothing: mapped or not, it draws no warning.
  const RegionMap map = Read(
      ReadRegionMap("nuclide,compartment,source\nX,A,Body\nX,B,Gut\nX,Never,Nowhere\n", "r.csv"));
  struct Case {
    const char* name;
    const char* weights;
    std::vector<std::string> warnings;
  } cases[] = {
      {"weights that add up to 1 within 1e-6",
       "target,weight\nT1,0.4\nT2,0.6000005\n",
       {"r.csv: compartment \"C\" of \"X\" has 2.02e+04 transformations and no source region: "
        "they give no dose",
        "s.csv: source region \"Gut\" of \"X\" has 1.044e+04 transformations and no "
        "S-coefficient for the target \"T2\": no dose from it to that target"}},
      {"weights that do not",
       "target,weight\nT1,0.4\nT2,0.5\n",
       {"w.csv: the tissue weights add up to 0.9, not 1 (within 1e-6)",
        "r.csv: compartment \"C\" of \"X\" has 2.02e+04 transformations and no source region: "
        "they give no dose",
        "s.csv: source region \"Gut\" of \"X\" has 1.044e+04 transformations and no "
        "S-coefficient for the target \"T2\": no dose from it to that target"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TissueWeights w = Read(ReadTissueWeights(c.weights, "w.csv"));
    auto dose = DoseFromSCoefficients(Model(text), "m.toml", s, &map, w, kFiftyYearsD);
    ASSERT_TRUE(dose) << dose.error().Text();
    std::vector<std::string> texts;
    for (const Error& warning : dose->warnings) texts.push_back(warning.Text());
    EXPECT_EQ(texts, c.warnings);
  }
}

TEST(CommittedDose, RefusesTablesThatDoNotFitTheModel) {
  const std::string text =
      "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\ncompartments = [\"A\", \"Out\"]\n"
      "excretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", 1]]\n"
      "[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\namount = 1\n"
      "[output]\ntimes_d = [1]\n";
  struct Case {
    const char* name;
    const char* s;    // records of the S table
    const char* map;  // records of the region map; nullptr: none
    const char* error;
  } cases[] = {
      {"S-coefficient for a target without a weight", "X,A,T,1e-15\nX,A,Colon,1e-15\n", nullptr,
       "s.csv, line 3: target: \"Colon\" is not a target of w.csv (its targets are T)"},
      {"region of an unknown nuclide", "X,A,T,1e-15\n", "X,A,Body\nY,A,Body\n",
       "r.csv, line 3: nuclide: no nuclide \"Y\" in m.toml"},
      {"region of an unknown compartment", "X,A,T,1e-15\n", "X,Liver,Body\n",
       "r.csv, line 2: compartment: \"Liver\" is no compartment of \"X\" in m.toml"},
      {"region of a sink", "X,A,T,1e-15\n", "X,Out,Body\n",
       "r.csv, line 2: compartment: \"Out\" is an excretion sink of \"X\" in m.toml"},
      {"region of a compartment no nuclide has", "X,A,T,1e-15\n", "*,Liver,Body\n",
       "r.csv, line 2: compartment: no nuclide of m.toml has a body compartment \"Liver\""},
  };
  const TissueWeights w = WeightOne();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SCoefficientTable s = Read(ReadSCoefficientTable(
        std::string("nuclide,source,target,sv_per_transformation\n") + c.s, "s.csv"));
    RegionMap map;
    if (c.map) {
      map = Read(ReadRegionMap(std::string("nuclide,compartment,source\n") + c.map, "r.csv"));
    }
    auto dose =
        DoseFromSCoefficients(Model(text), "m.toml", s, c.map ? &map : nullptr, w, kFiftyYearsD);
    ASSERT_FALSE(dose) << c.name;
    EXPECT_EQ(dose.error().Text(), c.error);
  }
}

TEST(CommittedDose, E50TimesTheActivityTakenIn) {
  const std::string text =
      "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\ncompartments = [\"A\"]\n"
      "[[intake]]\nnuclide = \"X\"\nroute = \"ingestion\"\ninto = { A = 1 }\namount = 1000\n"
      "[[intake]]\nnuclide = \"X\"\nroute = \"inhalation, type F\"\ninto = { A = 1 }\n"
      "rate_per_d = 10\nfrom_d = 5\nto_d = 35\n"
      "[output]\ntimes_d = [1]\n";
  const E50Table e50 = Read(ReadE50Table(
      "nuclide,intake_route,sv_per_bq\nX,ingestion,2e-9\n\"X\",\"inhalation, type F\",5e-9\n"
      "Y,ingestion,1\n",
      "e50.csv"));
  auto dose = DoseFromE50(Model(text), "m.toml", e50);
  ASSERT_TRUE(dose) << dose.error().Text();
  ASSERT_EQ(dose->intakes.size(), 2u);
  EXPECT_EQ(dose->intakes[0].effective_sv, 1000 * 2e-9);
  EXPECT_EQ(dose->intakes[1].intake_bq, 300);
  EXPECT_EQ(dose->intakes[1].effective_sv, 300 * 5e-9);
  EXPECT_EQ(dose->effective_sv, 1000 * 2e-9 + 300 * 5e-9);
  EXPECT_TRUE(dose->targets.empty());
  EXPECT_TRUE(dose->warnings.empty());
}

TEST(CommittedDose, E50RefusesAnIntakeItHasNoCoefficientFor) {
  const E50Table e50 =
      Read(ReadE50Table("nuclide,intake_route,sv_per_bq\nX,ingestion,2e-9\n", "e50.csv"));
  struct Case {
    const char* intake;
    const char* error;
  } cases[] = {
      {"",
       "m.toml: intake[0]: no route (e.g. route = \"ingestion\"), so no e(50) coefficient "
       "can be chosen for the intake of \"X\""},
      {"route = \"Ingestion\"\n",
       "e50.csv: no coefficient for nuclide \"X\" and route \"Ingestion\" (intake[0] of m.toml)"},
  };
  for (const Case& c : cases) {
    const std::string text =
        "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\ncompartments = [\"A\"]\n"
        "[[intake]]\nnuclide = \"X\"\n" +
        std::string(c.intake) + "into = { A = 1 }\namount = 1\n[output]\ntimes_d = [1]\n";
    auto dose = DoseFromE50(Model(text), "m.toml", e50);
    ASSERT_FALSE(dose) << c.intake;
    EXPECT_EQ(dose.error().Text(), c.error);
  }
}

// Coefficients and intakes are finite each, but their product may not be:
// such a dose is refused, never written as inf.
TEST(CommittedDose, RefusesADoseTooLargeToBeANumber) {
  const ChainModel model = Model(OneCompartment(0.1, 30, "amount = 1e30\nroute = \"ingestion\""));
  const E50Table e50 =
      Read(ReadE50Table("nuclide,intake_route,sv_per_bq\nX,ingestion,1e300\n", "e50.csv"));
  auto by_e50 = DoseFromE50(model, "m.toml", e50);
  ASSERT_FALSE(by_e50);
  EXPECT_EQ(by_e50.error().Text(),
            "m.toml: intake[0]: the dose is too large to be a number (the intake or a "
            "coefficient is far too large)");
  auto by_s =
      DoseFromSCoefficients(model, "m.toml", OneTarget(1e300), nullptr, WeightOne(), kFiftyYearsD);
  ASSERT_FALSE(by_s);
  EXPECT_THAT(by_s.error().Text(), HasSubstr("m.toml: intake[0]: the dose is too large"));
}

TEST(CommittedDose, TransformationsPerBqRefusesAPeriodThatIsNoPeriod) {
  const ChainModel model = Model(OneCompartment(0.1, 30, "amount = 1"));
  for (double days : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()}) {
    auto u = TransformationsPerBq(model, model.intakes[0], days);
    ASSERT_FALSE(u) << days;
    EXPECT_THAT(u.error().message, HasSubstr("positive number of days"));
  }
}

}  // namespace
}  // namespace zarnel
