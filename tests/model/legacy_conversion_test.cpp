/*
 * Tests the conversion of legacy models into the chain model. ConvertIn reads a directory's time
 * grid and model file as a run does, converts the store with ChainModelFromLegacy, writes the
 * result as TOML and parses it back, so most checks look at the numbers only after that round
 * trip. One test checks LegacyChainModel, which skips the TOML text and must keep every number to
 * the bit. Other tests cover HalfLifeForDecayConstant, the refusals of reader and conversion, and
 * how the TOML writer prints numbers, keys and strings.
 */
#include "model/legacy_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/model_input.h"
#include "model/toml_model.h"
#include "model/toml_model_writer.h"
#include "support/temp_dir.h"
#include "text/file_channel.h"
#include "text/file_system.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;

// Reads a legacy model of `dir` as a run does and converts it, through the
// TOML text and back.
struct Converted {
  // The store as ReadLegacyModel gave it, with the report times added; it is heap-held so that a
  // Converted can be returned by value.
  std::unique_ptr<Model> legacy = std::make_unique<Model>();
  // Set only when ReadLegacyModel refuses the model file; the conversion fields then stay at their
  // starting errors.
  std::optional<Error> read_error;  // the model file rejected as a run rejects it
  // Both results start as an empty Error, so a test that stops early finds them failed rather than
  // unset.
  Result<LegacyConversion> conversion = Error{};
  Result<TomlModel> read_back = Error{};
};

// Needs kTimeGridFile and the file at ModelFilePath(name) in `dir`. A failed read of either is
// recorded as a failed expectation and the steps go on with empty text. A refusal of the model
// file is a failure unless `may_reject` is set.
Converted ConvertIn(const std::string& dir, const std::string& name, bool may_reject = false) {
  Converted c;
  FileSystem fs(dir);
  Result<std::string> times_text = ReadFileText(fs, kTimeGridFile);
  EXPECT_TRUE(times_text) << times_text.error().Text();
  Result<ReportTimes> times = ReadTimeGrid(times_text.value_or(""));
  EXPECT_TRUE(times) << times.error().Text();
  const std::string file = ModelFilePath(name);
  Result<std::string> text = ReadFileText(fs, file);
  EXPECT_TRUE(text) << text.error().Text();
  Result<Model> read = ReadLegacyModel(text.value_or(""), file);
  if (!read) {
    c.read_error = read.error();
    EXPECT_TRUE(may_reject) << c.read_error->Text();
    return c;
  }
  *c.legacy = std::move(*read);
  // The conversion takes its output times from the store, so they must be set first; the refusals
  // "time 0" and "no times" below come only from these times.
  SetReportTimes(*c.legacy, times.value_or(ReportTimes{}));
  // The conversion error names "input/" + name + ".inp" with a forward slash, while the reader's
  // own errors name the file it was given; the refusal test checks both forms.
  c.conversion = ChainModelFromLegacy(*c.legacy, "N", "input/" + name + ".inp");
  if (c.conversion) {
    // Parsed back only after a successful conversion; otherwise read_back keeps its starting
    // error.
    c.read_back = ParseTomlModel(TomlModelText(c.conversion->model, {"a comment"}), "n.toml");
  }
  return c;
}

TEST(LegacyConversion, BundledModelsKeepEveryNumber) {
  for (const char* name : {"cs137_ingestion", "cs137_inhalation_f", "i131_chronic"}) {
    SCOPED_TRACE(name);
    Converted c = ConvertIn(ZARNEL_SOURCE_DIR "/examples", name);
    ASSERT_TRUE(c.conversion) << c.conversion.error().Text();
    ASSERT_TRUE(c.read_back) << c.read_back.error().Text();
    EXPECT_TRUE(c.read_back->warnings.empty());
    const Model& legacy = *c.legacy;
    const ChainModel& chain = c.read_back->model;
    ASSERT_EQ(chain.nuclides.size(), 1u);
    const ChainNuclide& nuclide = chain.nuclides[0];

    // The same decay constant, or its neighbour where no half-life gives it.
    EXPECT_LE(std::fabs(nuclide.DecayConstant() - legacy.DecayConstant),
              std::fabs(std::nextafter(legacy.DecayConstant, 0.0) - legacy.DecayConstant));
    // The legacy arrays count from 1 and the chain's vectors from 0, hence the i - 1 throughout.
    ASSERT_EQ(static_cast<int>(nuclide.compartments.size()), legacy.Ncomp);
    for (int i = 1; i <= legacy.Ncomp; ++i) {
      EXPECT_EQ(nuclide.compartments[i - 1], legacy.NameList[i]);
      const std::string& n = legacy.NameList[i];
      // A compartment is a sink exactly when its name is one of the three excretion names.
      EXPECT_EQ(nuclide.sink[i - 1], n == "excreta" || n == "feces" || n == "urine") << n;
    }
    // Counts the nonzero entries of TransferIndex; the count check after the loops shows the chain
    // has no transfer beyond these.
    int pairs = 0;
    for (int i = 1; i <= legacy.Ncomp; ++i) {
      for (int j = 1; j <= legacy.Ncomp; ++j) {
        if (legacy.TransferIndex[i][j] == 0) continue;
        ++pairs;
        bool found = false;
        for (const ChainTransfer& t : nuclide.transfers) {
          if (t.from == i - 1 && t.to == j - 1) {
            found = true;
            // TransferIndex[i][j] is the number of the transfer line whose rate applies to the
            // pair, and the rate must survive the TOML text unchanged.
            EXPECT_EQ(t.rate_per_d, legacy.TransferRate[legacy.TransferIndex[i][j]]);
          }
        }
        EXPECT_TRUE(found) << legacy.NameList[i] << " -> " << legacy.NameList[j];
      }
    }
    EXPECT_EQ(static_cast<int>(nuclide.transfers.size()), pairs);

    // Amount x fraction gives Ao (and rate x fraction Po) to rounding.
    std::vector<double> ao(legacy.Ncomp, 0), po(legacy.Ncomp, 0);
    // Sums amount x fraction per compartment over all intakes. The product is rounded, so the
    // comparison allows a relative 4e-16, under two units of 2^-52.
    for (const ChainIntake& intake : chain.intakes) {
      for (const ChainIntake::Share& share : intake.into) {
        if (intake.kind == IntakeKind::Acute) {
          // An acute intake is given at day 0, and a constant one runs from day 0 to the legacy
          // ChronicIntake.
          EXPECT_EQ(intake.at_d, 0);
          ao[share.compartment] += intake.amount_bq * share.fraction;
        } else {
          EXPECT_EQ(intake.from_d, 0);
          EXPECT_EQ(intake.to_d, legacy.ChronicIntake);
          po[share.compartment] += intake.rate_bq_per_d * share.fraction;
        }
      }
    }
    for (int i = 1; i <= legacy.Ncomp; ++i) {
      EXPECT_NEAR(ao[i - 1], legacy.Ao[i], 4e-16 * legacy.Ao[i]) << legacy.NameList[i];
      EXPECT_NEAR(po[i - 1], legacy.Po[i], 4e-16 * legacy.Po[i]) << legacy.NameList[i];
    }
    ASSERT_EQ(static_cast<int>(chain.times_d.size()), legacy.Ntimes);
    // Report times are compared exactly, each legacy time k against chain time k - 1.
    for (int k = 1; k <= legacy.Ntimes; ++k) EXPECT_EQ(chain.times_d[k - 1], legacy.TimeGrid[k]);
  }
}

// The in-memory form of a legacy run's exact solution keeps every number of
// the store to the last bit, and takes what no file of the second form
// holds: a name that stands twice, a transfer out of an excretion
// compartment, a model without intake.
TEST(LegacyChainModel, KeepsEveryNumberOfTheStore) {
  // The cases cover models that ChainModelFromLegacy refuses; the in-memory form takes them as
  // they are.
  const struct {
    const char* name;
    const char* model;
  } cases[] = {
      {"I-131 of the examples (no half-life gives 0.6931471 / 8.02 exactly)",
       "THALF 8.02\nCTOUT 30\nCOM\nSt 0.3385 1\nSi 0.0065690001\nRest 0.1\nEND L\nT\n"
       "Rest->Si 0.0462098\nRest->St 0.0115525\nSt->Si 24\nSi->Urine 6\nEOF\n"},
      {"a name that stands twice", "THALF 8\nCOM\na 1\nEND L\nT\nurine->a 1\na->urine 2\nEOF\n"},
      {"no intake", "COM\na\nEND L\nT\na->feces 1\nEOF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Model> read = ReadLegacyModel(c.model, "input\\m.inp");
    ASSERT_TRUE(read) << read.error().Text();
    const Model& legacy = *read;
    const ChainModel chain = LegacyChainModel(legacy, "M");
    ASSERT_EQ(chain.nuclides.size(), 1u);
    const ChainNuclide& nuclide = chain.nuclides[0];
    // Exact equality here, while the TOML round trip allows one unit in the last place.
    EXPECT_EQ(nuclide.DecayConstant(), legacy.DecayConstant);
    ASSERT_EQ(static_cast<int>(nuclide.compartments.size()), legacy.Ncomp);
    // Expected transfers are built by source, then destination, from TransferIndex; the chain must
    // list them in that order.
    std::vector<ChainTransfer> transfers;  // by source, then destination
    for (int i = 1; i <= legacy.Ncomp; ++i) {
      EXPECT_EQ(nuclide.compartments[i - 1], legacy.NameList[i]);
      EXPECT_EQ(nuclide.sink[i - 1], IsExcretionName(legacy.NameList[i]));
      for (int j = 1; j <= legacy.Ncomp; ++j) {
        // A TransferIndex of 0 means no transfer; any other value picks the TransferRate entry.
        if (const int t = legacy.TransferIndex[i][j]; t != 0) {
          transfers.push_back({i - 1, j - 1, legacy.TransferRate[t]});
        }
      }
    }
    ASSERT_EQ(nuclide.transfers.size(), transfers.size());
    for (std::size_t t = 0; t < transfers.size(); ++t) {
      EXPECT_EQ(nuclide.transfers[t].from, transfers[t].from) << t;
      EXPECT_EQ(nuclide.transfers[t].to, transfers[t].to) << t;
      EXPECT_EQ(nuclide.transfers[t].rate_per_d, transfers[t].rate_per_d) << t;
    }
    // An intake of 1 (and 1 per day) whose shares are Ao (and Po) exactly.
    std::vector<double> ao(legacy.Ncomp, 0), po(legacy.Ncomp, 0);
    for (const ChainIntake& intake : chain.intakes) {
      // Every intake has an amount or rate of 1, so each share's fraction equals the Ao or Po of
      // its compartment.
      EXPECT_EQ(intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d, 1);
      for (const ChainIntake::Share& share : intake.into) {
        (intake.kind == IntakeKind::Acute ? ao : po)[share.compartment] = share.fraction;
      }
      // Only a constant intake has an end, and it is the legacy ChronicIntake.
      if (intake.kind == IntakeKind::Constant) {
        EXPECT_EQ(intake.to_d, legacy.ChronicIntake);
      }
    }
    for (int i = 1; i <= legacy.Ncomp; ++i) {
      EXPECT_EQ(ao[i - 1], legacy.Ao[i]) << legacy.NameList[i];
      EXPECT_EQ(po[i - 1], legacy.Po[i]) << legacy.NameList[i];
    }
  }
}

// The inhalation example's compartments fall into two named groups, listed in order of their
// compartments.
TEST(LegacyConversion, SourceGroupsBecomeNamedGroups) {
  Converted c = ConvertIn(ZARNEL_SOURCE_DIR "/examples", "cs137_inhalation_f");
  ASSERT_TRUE(c.read_back) << c.read_back.error().Text();
  const std::vector<ChainGroup>& groups = c.read_back->model.groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "ai");
  EXPECT_EQ(groups[0].compartments, (std::vector<std::string>{"ai_1", "ai_2", "ai_3"}));
  EXPECT_EQ(groups[1].name, "cs");
  EXPECT_EQ(groups[1].compartments, (std::vector<std::string>{"cs_a", "cs_b"}));
}

TEST(LegacyConversion, HalfLifeGivesTheLegacyDecayConstant) {
  // Half-lives from minutes to millions of years; the legacy constant is
  // 0.6931471 / THALF. Where no double gives it exactly, the nearest is
  // one unit in the last place away.
  int exact = 0, total = 0;
  // Half-lives from 1e-3 days rising by a factor of 1.37 while below 1e9 give 88 values.
  for (double thalf = 1e-3; thalf < 1e9; thalf *= 1.37) {
    const double legacy = 0.6931471 / thalf;
    const double half_life = HalfLifeForDecayConstant(legacy);
    // The constant is recomputed with std::numbers::ln2, not 0.6931471, so
    // HalfLifeForDecayConstant must choose a half-life that makes ln2 divided by it give back the
    // legacy constant or its neighbour.
    const double mine = std::numbers::ln2 / half_life;
    ++total;
    if (mine == legacy) {
      ++exact;
    } else {
      EXPECT_LE(std::fabs(mine - legacy), std::fabs(std::nextafter(legacy, 0.0) - legacy)) << thalf;
    }
  }
  // With 88 half-lives, at least 66 must give the legacy constant exactly.
  EXPECT_GE(exact, total * 3 / 4);
}

// A model whose single problem the conversion names, or that a run already
// rejects when it reads the model file.
struct Refusal {
  const char* name;
  const char* model;
  const char* times;
  // Text that the error message must contain.
  const char* fragment;
  // Set when ReadLegacyModel itself refuses the file; otherwise ChainModelFromLegacy must refuse
  // it.
  bool rejected_by_the_reader = false;
};

TEST(LegacyConversion, RefusesWhatTheNewFormCannotHold) {
  // "Po without CTOUT" leaves Ao at 0 and ChronicIntake at 0, so no intake remains. The urine case
  // makes "urine" a source after a destination, which the store holds as two names.
  const Refusal cases[] = {
      {"transfer out of urine", "COM\na 1\nEND L\nT\na->urine 1\nurine->a 2\nEOF\n",
       "START\n1\nEND\n", "stands twice"},
      {"self transfer", "COM\na 1\nEND L\nT\na->a 1\nEOF\n", "START\n1\nEND\n",
       "from \"a\" to itself", true},
      {"no intake", "COM\na\nEND L\nT\na->urine 1\nEOF\n", "START\n1\nEND\n", "no intake"},
      {"Po without CTOUT", "COM\na 0 1\nEND L\nT\na->urine 1\nEOF\n", "START\n1\nEND\n",
       "no intake"},
      {"negative Ao", "COM\na 1\nb -1\nEND L\nT\na->urine 1\nEOF\n", "START\n1\nEND\n",
       "Ao \"-1\" is negative", true},
      {"time 0", "COM\na 1\nEND L\nT\na->urine 1\nEOF\n", "START\n0\n1\nEND\n",
       "report time 1 is not after 0"},
      {"no times", "COM\na 1\nEND L\nT\na->urine 1\nEOF\n", "START\nEND\n", "no report times"},
  };
  for (const Refusal& refusal : cases) {
    // Each case gets a fresh directory holding only its own model and time files.
    testing::TempDir dir;
    dir.Write("input/m.inp", refusal.model);
    dir.Write("writim.dat", refusal.times);
    Converted c = ConvertIn(dir.Path(), "m", refusal.rejected_by_the_reader);
    if (refusal.rejected_by_the_reader) {
      ASSERT_TRUE(c.read_error) << refusal.name;
      // The reader's errors name the path as ReadLegacyModel was given it, with a backslash.
      EXPECT_EQ(c.read_error->file, "input\\m.inp");
      EXPECT_THAT(c.read_error->message, HasSubstr(refusal.fragment)) << refusal.name;
      continue;
    }
    ASSERT_FALSE(c.conversion) << refusal.name;
    EXPECT_EQ(c.conversion.error().file, "input/m.inp");
    EXPECT_THAT(c.conversion.error().message, HasSubstr(refusal.fragment)) << refusal.name;
  }
}

TEST(LegacyConversion, ConstantIntakeAndStableNuclide) {
  testing::TempDir dir;
  // No THALF makes the nuclide stable. Here the amount 1 matches the sum of Ao (0.5 + 0.5) and the
  // rate 2 matches the single Po, with a constant intake that ends at CTOUT 30.
  dir.Write("input/m.inp", "CTOUT 30\nCOM\na 0.5 2\nb 0.5\nEND L\nT\na->b 1\nb->feces 0.5\nEOF\n");
  dir.Write("writim.dat", "START\n1\n10\nEND\n");
  Converted c = ConvertIn(dir.Path(), "m");
  // Reports whichever step failed, the conversion or the parse of its text.
  ASSERT_TRUE(c.read_back) << (c.conversion ? c.read_back.error().Text()
                                            : c.conversion.error().Text());
  const ChainModel& chain = c.read_back->model;
  EXPECT_EQ(chain.nuclides[0].half_life_d, 0);
  ASSERT_EQ(chain.intakes.size(), 2u);
  EXPECT_EQ(chain.intakes[0].amount_bq, 1);
  EXPECT_EQ(chain.intakes[1].kind, IntakeKind::Constant);
  EXPECT_EQ(chain.intakes[1].rate_bq_per_d, 2);
  EXPECT_EQ(chain.intakes[1].to_d, 30);
}

TEST(TomlModelWriter, NumbersReadBackToTheSameDouble) {
  // Covers the smallest subnormal, the largest double, values near 2^63 and 1e22, a negative value
  // and 0.6931471.
  for (double x : {0.1, 1e-300, 5e-324, 1.7976931348623157e308, 123456789012345678.0,
                   9.2233720368547758e18, 1e22, 0.6931471, 3.0, -2.5}) {
    const std::string text = TomlNumber(x);
    // The number stands only in a comment here, so this parse checks that the model around it is
    // accepted.
    Result<TomlModel> r = ParseTomlModel(
        "[[nuclide]]\nname = \"n\"\nstable = true\ncompartments = [\"a\"]\n[[intake]]\nnuclide = "
        "\"n\"\n"
        "into = { a = 1 }\namount = 1\n[output]\ntimes_d = [1]\n# " +
            text + "\n",
        "m.toml");
    ASSERT_TRUE(r) << r.error().Text();
    // Parse through toml++'s own reading of the value.
    Result<TomlModel> v = ParseTomlModel(
        "[[nuclide]]\nname = \"n\"\nstable = true\ncompartments = [\"a\"]\n[[intake]]\nnuclide = "
        "\"n\"\n"
        "into = { a = 1 }\namount = 1\n[output]\ntimes_d = [" +
            text + "]\n",
        "m.toml");
    // Output times are accepted only for 0 < x <= 1e30. Other values must fail as a model error,
    // never as TOML syntax, so TomlNumber writes valid TOML for each value.
    if (x > 0 && x <= 1e30) {
      ASSERT_TRUE(v) << text << ": " << v.error().Text();
      EXPECT_EQ(v->model.times_d[0], x) << text;
    } else {
      ASSERT_FALSE(v) << text;
      EXPECT_THAT(v.error().message, ::testing::Not(HasSubstr("not a valid TOML"))) << text;
    }
  }
}

TEST(TomlModelWriter, OddNamesAreQuoted) {
  // A name of bare-key characters stays as it is; a blank or an empty name forces quotes.
  EXPECT_EQ(TomlKey("bbe-gel"), "bbe-gel");
  EXPECT_EQ(TomlKey("a b"), "\"a b\"");
  EXPECT_EQ(TomlKey(""), "\"\"");
  EXPECT_EQ(TomlString("q\"\\\n"), "\"q\\\"\\\\\\u000A\"");
}

}  // namespace
}  // namespace zarnel
