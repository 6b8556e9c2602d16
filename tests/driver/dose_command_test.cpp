/*
 * Tests the dose command in process, through DoseOptionsOf and RunDose, and as a typed command,
 * through RunProgram on the built binary. A model is dosed by one of two routes: S-coefficients
 * with tissue weights, optional regions and a commitment in years, or an e(50) table alone. The
 * tests pin the statuses: 0 for success, 3 for warnings that still write both outputs and repeat
 * the warning in the JSON, 2 for refusals that write nothing, and 1 for a usage error from the
 * binary. Fixture supplies a small model and its tables, which single tests overwrite to provoke
 * one case each.
 */
#include "driver/dose_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::RunProgram;
using ::testing::StartsWith;
using testing::TempDir;

// The example inputs kept in the source tree, located through the build-supplied
// ZARNEL_SOURCE_DIR.
const std::string kExamples = std::string(ZARNEL_SOURCE_DIR) + "/examples/dose/";

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Dose(const DoseOptions& options) {
  std::ostringstream out, err;
  const int status = RunDose(options, out, err);
  return {status, out.str(), err.str()};
}

// The number that a CSV row holds in column `column` (0-based) of the row
// that begins with `first`.
double CsvValue(const std::string& csv, const std::string& first, std::size_t column) {
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    // The trailing comma keeps a row "10,..." from matching when first is "1".
    if (!line.starts_with(first + ",")) continue;
    std::istringstream row(line);
    std::string field;
    // Reads column+1 fields, so the last one read is the wanted one; column 6 reads seven fields.
    for (std::size_t i = 0; i <= column; ++i) std::getline(row, field, ',');
    return std::strtod(field.c_str(), nullptr);
  }
  // A missing row fails the test but still returns, so the caller's expectation reports too.
  ADD_FAILURE() << "no row " << first;
  return 0;
}

// The HTO example as the README runs it: the S-coefficient made by the
// example's own script, then the dose of 1 Bq. The reference is computed
// here from the same physics: S = 5.685 keV x 1.602176634e-16 J/keV / 63 kg,
// and U~ = 86400 (0.97 / (l + ln2/10) (1 - e^{-(l + ln2/10) T})
//               + 0.03 / (l + ln2/40) (1 - e^{-(l + ln2/40) T}))
// per Bq, with l = ln2 / 4499.88 per day and T = 50 years.
TEST(DoseCommand, TritiatedWaterExampleGivesItsClosedForm) {
  TempDir dir;
  // env finds python3 on PATH; the script writes its S table into the temporary directory.
  const auto script = RunProgram(
      "/usr/bin/env", {"python3", kExamples + "hto_s_coefficients.py", dir / "hto_s.csv"});
  ASSERT_EQ(script.status, 0) << script.err;
  DoseOptions options;
  options.model_path = kExamples + "hto_ingestion.toml";
  options.s_path = dir / "hto_s.csv";
  options.regions_path = kExamples + "hto_regions.csv";
  options.weights_path = kExamples + "hto_weights.csv";
  options.commitment_y = 50;
  options.csv_path = dir / "dose.csv";
  options.json_path = dir / "dose.json";
  const Outcome o = Dose(options);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");

  // T in days, with 365.25 days a year, since l and the clearance rates are per day.
  const double ln2 = std::numbers::ln2, l = ln2 / 4499.88, t = 50 * 365.25;
  auto u = [&](double fraction, double k) {
    // -expm1(-x) is 1 - e^{-x} without the cancellation that subtraction suffers for small x;
    // 86400 turns the integral over days into seconds, so U~ counts transformations.
    return fraction * 86400 / (l + k) * -std::expm1(-(l + k) * t);
  };
  const double s = 5.685 * 1.602176634e-16 / 63;
  const double e = (u(0.97, ln2 / 10) + u(0.03, ln2 / 40)) * s;
  const std::string csv = ReadFileBytes(dir / "dose.csv");
  // The exact solver's ~13 digits against the closed form.
  EXPECT_NEAR(CsvValue(csv, "total", 6), e, 1e-10 * e) << csv;
  // The row keyed 0 must carry the same value as the total.
  EXPECT_NEAR(CsvValue(csv, "0", 6), e, 1e-10 * e) << csv;
  // The printed table shows the dose rounded to four significant figures.
  EXPECT_THAT(o.out, HasSubstr("1.959e-11"));
  const std::string json = ReadFileBytes(dir / "dose.json");
  // The JSON records which S file was used and that a regions table was given.
  EXPECT_THAT(json, HasSubstr("\"file\": \"" + dir / "hto_s.csv" + "\""));
  EXPECT_THAT(json, HasSubstr("\"table\": \"regions\""));
}

TEST(DoseCommand, TwoOrganExampleByBothRoutes) {
  DoseOptions s_route;
  s_route.model_path = kExamples + "two_organ.toml";
  s_route.s_path = kExamples + "two_organ_s.csv";
  s_route.regions_path = kExamples + "two_organ_regions.csv";
  s_route.weights_path = kExamples + "two_organ_weights.csv";
  s_route.commitment_y = 50;
  const Outcome s = Dose(s_route);
  EXPECT_EQ(s.status, 0) << s.err;
  // The S route prints one H column for each target tissue.
  EXPECT_THAT(s.out, HasSubstr("H Thyroid (Sv)  H Other tissue (Sv)\n"));

  DoseOptions e50_route;
  e50_route.model_path = kExamples + "two_organ.toml";
  e50_route.e50_path = kExamples + "two_organ_e50.csv";
  const Outcome e = Dose(e50_route);
  EXPECT_EQ(e.status, 0) << e.err;
  // 1000 Bq at once and 10 Bq/d for 30 days, at 1e-8 Sv/Bq.
  EXPECT_THAT(e.out, HasSubstr("\nTotal "));
  // (1000 + 10 x 30) Bq = 1300 Bq, times 1e-8 Sv/Bq, is 1.3e-05 Sv.
  EXPECT_THAT(e.out, HasSubstr(" 1.3e-05\n"));
}

// A small model and tables in a temporary directory.
struct Fixture {
  TempDir dir;
  // Nuclide X has A and B each draining to Out, and 100 Bq split evenly between them. Both sources
  // give target T 1e-15 Sv per transformation, T weighs 1, and ingestion of X costs 1e-9 Sv/Bq by
  // e(50), so the files as written raise no warning.
  Fixture() {
    dir.Write(
        "m.toml",
        "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\ncompartments = [\"A\", \"B\", \"Out\"]\n"
        "excretion = [\"Out\"]\ntransfers = [[\"A\", \"Out\", 1], [\"B\", \"Out\", 1]]\n"
        "[[intake]]\nnuclide = \"X\"\nroute = \"ingestion\"\ninto = { A = 0.5, B = 0.5 }\n"
        "amount = 100\n[output]\ntimes_d = [1]\n");
    dir.Write("s.csv", "nuclide,source,target,sv_per_transformation\nX,A,T,1e-15\nX,B,T,1e-15\n");
    dir.Write("w.csv", "target,weight\nT,1\n");
    dir.Write("e50.csv", "nuclide,intake_route,sv_per_bq\nX,ingestion,1e-9\n");
  }
  // The S route with both outputs in the directory; regions_path stays empty, so no regions table
  // is used.
  DoseOptions S() const {
    DoseOptions options;
    options.model_path = dir / "m.toml";
    options.s_path = dir / "s.csv";
    options.weights_path = dir / "w.csv";
    options.commitment_y = 50;
    options.csv_path = dir / "out.csv";
    options.json_path = dir / "out.json";
    return options;
  }
};

TEST(DoseCommand, WarningsWriteTheFilesAndEndWithStatus3) {
  Fixture f;
  // Two separate problems, weights that sum to 0.5 and an S table with no row for source B, must
  // both be reported while the doses are still written.
  f.dir.Write("w.csv", "target,weight\nT,0.5\n");
  f.dir.Write("s.csv", "nuclide,source,target,sv_per_transformation\nX,A,T,1e-15\n");
  const Outcome o = Dose(f.S());
  EXPECT_EQ(o.status, 3);
  EXPECT_THAT(o.err, HasSubstr("zarnel: warning: " + f.dir / "w.csv" +
                               ": the tissue weights add up to 0.5, not 1 (within 1e-6)\n"));
  EXPECT_THAT(o.err, HasSubstr("zarnel: warning: " + f.dir / "s.csv" +
                               ": source region \"B\" of \"X\" has "));
  EXPECT_THAT(ReadFileBytes(f.dir / "out.json"), HasSubstr("not 1 (within 1e-6)"));
  EXPECT_THAT(ReadFileBytes(f.dir / "out.csv"), HasSubstr("\ntotal,"));
}

TEST(DoseCommand, ModelWarningsCountAmongTheDosesWarnings) {
  Fixture f;
  std::string model = ReadFileBytes(f.dir / "m.toml");
  // "A = 0.5" is 7 characters; with A = 0.4 the intake fractions sum to 0.4 + 0.5 = 0.9.
  model.replace(model.find("A = 0.5"), 7, "A = 0.4");
  f.dir.Write("m.toml", model);
  const Outcome o = Dose(f.S());
  EXPECT_EQ(o.status, 3);
  EXPECT_THAT(o.err, HasSubstr("intake[0].into: the fractions of the intake add up to 0.9"));
  EXPECT_THAT(ReadFileBytes(f.dir / "out.json"), HasSubstr("add up to 0.9"));
}

TEST(DoseCommand, RefusalsNameFileLineAndColumnAndWriteNothing) {
  struct Case {
    const char* name;
    const char* file;  // written into the fixture's directory
    const char* text;
    bool e50;
    const char* message;  // after "zarnel: DIR/"
  } cases[] = {
      {"negative coefficient", "s.csv",
       "nuclide,source,target,sv_per_transformation\nX,A,T,1e-15\nX,B,T,-1e-15\n", false,
       "s.csv, line 3: sv_per_transformation: -1e-15 is negative"},
      {"unknown target", "s.csv",
       "nuclide,source,target,sv_per_transformation\nX,A,T,1e-15\nX,B,Lung,1e-15\n", false,
       "s.csv, line 3: target: \"Lung\" is not a target of"},
      {"malformed weights", "w.csv", "target,weight\nT\n", false,
       "w.csv, line 2: 1 fields where the header has 2"},
      {"weights without their column", "w.csv", "target,w_T\nT,1\n", false,
       "w.csv, line 1: the header has no column \"weight\""},
      {"model rejected", "m.toml", "[[nuclide]]\n", false, "m.toml"},
      {"no e(50) for the route", "e50.csv", "nuclide,intake_route,sv_per_bq\nX,inhalation,1e-9\n",
       true, "e50.csv: no coefficient for nuclide \"X\" and route \"ingestion\" (intake[0] of "},
      {"e(50) not a number", "e50.csv", "nuclide,intake_route,sv_per_bq\nX,ingestion,high\n", true,
       "e50.csv, line 2: sv_per_bq: \"high\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Each case overwrites one fixture file, so only that file is at fault.
    f.dir.Write(c.file, c.text);
    DoseOptions options = f.S();
    if (c.e50) {
      // The e(50) cases drop the S options, since giving both routes is itself a usage error.
      options.s_path.clear();
      options.weights_path.clear();
      options.e50_path = f.dir / "e50.csv";
    }
    const Outcome o = Dose(options);
    EXPECT_EQ(o.status, 2);
    // Every refusal begins with the program name and the full path of the faulty file.
    EXPECT_THAT(o.err, StartsWith("zarnel: " + f.dir / c.message));
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(f.dir.Exists("out.csv"));
    EXPECT_FALSE(f.dir.Exists("out.json"));
  }
  // A table that cannot be read.
  Fixture f;
  DoseOptions options = f.S();
  options.regions_path = f.dir / "none.csv";
  const Outcome o = Dose(options);
  EXPECT_EQ(o.status, 2);
  // The whole message is fixed: one line naming the file and the system's reason.
  EXPECT_EQ(o.err,
            "zarnel: " + f.dir / "none.csv" + ": cannot be read: No such file or directory\n");
}

TEST(DoseCommand, AnOutputThatCannotBeWrittenIsStatus2) {
  Fixture f;
  DoseOptions options = f.S();
  // The JSON's directory does not exist, so creating the file fails.
  options.json_path = f.dir / "no/such/dir/out.json";
  const Outcome o = Dose(options);
  EXPECT_EQ(o.status, 2);
  EXPECT_THAT(o.err, HasSubstr("out.json: cannot be created"));
}

TEST(DoseCommand, UsageErrors) {
  Fixture f;
  // Relative names in the arguments below are resolved against this directory.
  const std::string d = f.dir.Path();
  struct Case {
    DoseArguments line;
    std::string message;
  } cases[] = {
      {{d, "m.toml", "", "", "", "", "", "", ""},
       "give --e50 FILE or --s-coefficients FILE (one of them)"},
      {{d, "m.toml", "e50.csv", "s.csv", "", "w.csv", "", "", ""},
       "give --e50 FILE or --s-coefficients FILE (one of them)"},
      {{d, "m.toml", "e50.csv", "", "r.csv", "", "", "", ""},
       "--regions goes with --s-coefficients"},
      {{d, "m.toml", "e50.csv", "", "", "w.csv", "", "", ""},
       "--tissue-weights goes with --s-coefficients"},
      {{d, "m.toml", "e50.csv", "", "", "", "50", "", ""},
       "--commitment-y goes with --s-coefficients (an e(50) coefficient holds its own)"},
      {{d, "m.toml", "", "s.csv", "", "", "", "", ""},
       "--s-coefficients needs --tissue-weights FILE"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "0", "", ""},
       "--commitment-y: needs a positive number of years, not '0'"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "50y", "", ""},
       "--commitment-y: needs a positive number of years, not '50y'"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "nan", "", ""},
       "--commitment-y: needs a positive number of years, not 'nan'"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "1e307", "", ""},
       "--commitment-y: needs a positive number of years, not '1e307'"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "", "out", "./out"},
       "-o and --json name the same file out"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "", "s.csv", ""},
       "the output " + d + "/s.csv would overwrite the input " + d + "/s.csv"},
      {{d, "m.toml", "", "s.csv", "", "w.csv", "", "", "m.toml"},
       "the output " + d + "/m.toml would overwrite the input " + d + "/m.toml"},
  };
  for (const Case& c : cases) {
    // DoseOptionsOf yields either the checked options or the message for a usage error.
    auto options = DoseOptionsOf(c.line);
    ASSERT_TRUE(std::holds_alternative<std::string>(options)) << c.message;
    EXPECT_EQ(std::get<std::string>(options), c.message);
  }
  // A valid line: 70 years is kept, and the -o name is joined to the directory.
  auto options = DoseOptionsOf({d, "m.toml", "", "s.csv", "", "w.csv", "70", "o.csv", ""});
  ASSERT_TRUE(std::holds_alternative<DoseOptions>(options));
  EXPECT_EQ(std::get<DoseOptions>(options).commitment_y, 70);
  EXPECT_EQ(std::get<DoseOptions>(options).csv_path, d + "/o.csv");
}

// Through the program, as a user types it.
TEST(DoseCommand, TheProgramPrintsTheTableAndWritesTheFiles) {
  Fixture f;
  const auto run =
      RunProgram(ZARNEL_BINARY, {"dose", "-C", f.dir.Path(), "m.toml", "--s-coefficients", "s.csv",
                                 "--tissue-weights", "w.csv", "--commitment-y", "50", "-o",
                                 "out.csv", "--json", "out.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Intake     Nuclide  Route      Taken in  Intake (Bq)"));
  // The notice of each written file goes to standard output, not to the error stream.
  EXPECT_THAT(run.out, HasSubstr("zarnel: wrote " + f.dir / "out.json\n"));
  EXPECT_TRUE(f.dir.Exists("out.csv"));
  // With neither table given, the binary exits with status 1 and adds a pointer to --help.
  const auto usage = RunProgram(ZARNEL_BINARY, {"dose", "m.toml"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err,
            "zarnel: dose: give --e50 FILE or --s-coefficients FILE (one of them); try 'zarnel "
            "--help'\n");
}

}  // namespace
}  // namespace zarnel
