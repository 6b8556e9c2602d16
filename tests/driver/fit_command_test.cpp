/*
 * Drives the fit command on a one-compartment model whose acute intake is left as "fit", estimated
 * from body measurements, mostly through RunFit and once through the built program. Each test
 * writes the model and data into a fresh temporary directory, runs the fit, and checks the exit
 * status, the text on both streams and the files written. Status 0 goes with an accepted or
 * untested fit, 3 with a fit its chi-square test rejects, 2 with unreadable or invalid inputs and
 * unwritable outputs, and 1 with a command-line usage error. The model and data are chosen so that
 * the expected estimate, range and test follow in closed form.
 */
#include "driver/fit_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "driver/solve_command.h"
#include "model/toml_model.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempDir;

// X: one body compartment cleared to urine at 0.3 per day, half-life 20 d;
// an acute intake at 0 to estimate. The body then holds I e^(-a t) with
// a = 0.3 + ln 2 / 20.
constexpr const char* kModel = R"(title = "one compartment"
[[nuclide]]
name = "X"
half_life_d = 20
compartments = ["Body", "Urine"]
excretion = ["Urine"]
transfers = [["Body", "Urine", 0.3]]
[[intake]]
nuclide = "X"
into = { Body = 1 }
amount = "fit"
[output]
times_d = [1, 10]
)";

// Body counts at 2, 5 and 10 d: 1000 e^(-a t) times e^0.1, e^-0.15 and
// e^0.05, all with SF 1.4. Equal weights: the closed form gives I = 1000,
// with z = (0.1, -0.15, 0.05) / ln 1.4.
constexpr const char* kData =
    "time_d,quantity,value,sf\n"
    "2,X:body,565.9131158904718,1.4\n"
    "5,X:body,161.4940797089956,1.4\n"
    "10,X:body,37.00976100144643,1.4\n";

struct Outcome {
  int status;
  std::string out, err;
};

// Captures the report and the messages in string streams, so a test can compare them whole with
// the expected text.
Outcome Fit(const FitOptions& options) {
  std::ostringstream out, err;
  const int status = RunFit(options, out, err);
  return {status, out.str(), err.str()};
}

// std::getline yields no empty last element when the text ends in a newline, so the line counts
// checked below equal the report's printed lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report: the estimate and its closed-form range 1000 exp(+-1.96 ln 1.4
// / sqrt 3) = 683.4 to 1463; chi2 = 0.035 / (ln 1.4)^2 = 0.3092 with 2
// degrees of freedom, p = exp(-chi2 / 2) = 0.8568; the measurements with
// their predictions 1000 e^(-a t).
TEST(FitCommand, ReportsTheEstimateTheTestAndTheMeasurements) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  dir.Write("d.csv", kData);
  // The four output paths are left empty here, and the checks read only the report.
  Outcome o = Fit({dir / "m.toml", dir / "d.csv", "", "", "", ""});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 11u) << o.out;
  EXPECT_EQ(lines[0], "Fit of " + (dir / "m.toml") + " to " + (dir / "d.csv") + ": 3 measurements");
  EXPECT_EQ(lines[2], "Unknown intake  Kind          Estimate  95 % range (profile likelihood)");
  EXPECT_EQ(lines[3], "intake[0] X     acute at 0 d  1000 Bq   683.4 to 1463 Bq");
  EXPECT_EQ(lines[5], "chi2 = 0.3092, 2 degrees of freedom, p = 0.8568 >= 0.05: accepted");
  EXPECT_EQ(lines[7], "line  time_d  quantity  value   SF  prediction      z");
  // Worked row: a = 0.3 + ln 2 / 20 = 0.33466, so the prediction is 1000 e^(-0.6693) = 512.1, and
  // z = 0.1 / ln 1.4 = 0.30.
  EXPECT_EQ(lines[8], "   2       2  X:body    565.9  1.4       512.1   0.30");
  EXPECT_EQ(lines[9], "   3       5  X:body    161.5  1.4       187.6  -0.45  <- largest |z|");
  EXPECT_EQ(lines[10], "   4      10  X:body    37.01  1.4        35.2   0.15");
}

TEST(FitCommand, WritesJsonCurvesChartAndTheFittedModel) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  // The added row is a value below a limit of 50: it appears with below_limit true and z null, and
  // it leaves the degrees of freedom at 2, as the key checks below expect.
  dir.Write("d.csv", std::string(kData) + "20,X:body,<50,1.4\n");
  Outcome o = Fit({dir / "m.toml", dir / "d.csv", dir / "f.json", dir / "f.csv", dir / "f.svg",
                   dir / "fitted.toml"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* file : {"f.json", "f.csv", "f.svg", "fitted.toml"})
    EXPECT_THAT(o.out, HasSubstr("zarnel: wrote " + (dir / file)));

  const std::string json = ReadFileBytes(dir / "f.json");
  for (const char* key : {"\"intakes\": [", "\"nuclide\": \"X\"", "\"kind\": \"acute\"",
                          "\"estimate\": ", "\"ci95\": [", "\"chi2\": ", "\"dof\": 2",
                          "\"p_value\": ", "\"accepted\": true",
                          "\"neg_log_likelihood\": ", "\"below_limit\": true", "\"z\": null"})
    EXPECT_THAT(json, HasSubstr(key));
  EXPECT_THAT(json, ::testing::Not(HasSubstr("intake_time_d")));

  // The curves from the intake on, the data on rows of their own.
  const std::vector<std::string> csv = Lines(ReadFileBytes(dir / "f.csv"));
  // The csv header puts the curve columns first and the data columns after them.
  EXPECT_EQ(csv[0],
            "time_d,X:body,line,quantity,value,below_limit,sf,prediction,band_low,"
            "band_high,z");
  // The curves start at time 0, the intake's time.
  EXPECT_THAT(csv[1], ::testing::StartsWith("0,"));
  int data_rows = 0;
  // Only data rows carry the quantity name as a field of its own, so four rows are the three
  // detected values and the limit.
  for (std::size_t r = 1; r < csv.size(); ++r)
    data_rows += csv[r].find(",X:body,") != std::string::npos;
  EXPECT_EQ(data_rows, 4);
  EXPECT_THAT(ReadFileBytes(dir / "f.svg"), HasSubstr("<polygon"));  // the limit's triangle

  // The fitted model reads as a model of numbers and solves.
  const std::string fitted = ReadFileBytes(dir / "fitted.toml");
  EXPECT_THAT(fitted, HasSubstr("# Fitted by zarnel fit: "));
  Result<TomlModel> read = ParseTomlModel(fitted, "fitted.toml");
  ASSERT_TRUE(read) << read.error().Text();
  // The estimate replaces "fit" as the amount, so the written model has no unknown left and can be
  // solved.
  EXPECT_FALSE(HasUnknowns(read->model));
  EXPECT_GT(read->model.intakes[0].amount_bq, 500);
}

// Data scattered far beyond their SF: the fit is written and rejected.
TEST(FitCommand, RejectedFitEndsWithStatus3) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  // With SF 1.1 (ln 1.1 = 0.095), values that jump by factors of tens lie many standard deviations
  // from any single decaying curve, so p falls below 0.05.
  dir.Write("d.csv",
            "time_d,quantity,value,sf\n2,X:body,5000,1.1\n5,X:body,10,1.1\n10,X:body,300,1.1\n");
  Outcome o = Fit({dir / "m.toml", dir / "d.csv", dir / "f.json", "", "", ""});
  EXPECT_EQ(o.status, 3);
  EXPECT_THAT(o.out, HasSubstr("< 0.05: rejected\nThe model does not describe these data."));
  EXPECT_THAT(o.err, HasSubstr("zarnel: the fit is rejected (p = "));
  // A rejected fit still writes its JSON file and marks it not accepted.
  EXPECT_THAT(ReadFileBytes(dir / "f.json"), HasSubstr("\"accepted\": false"));
}

// One detected value for one unknown: no degrees of freedom to test with.
TEST(FitCommand, UntestedFitSaysSo) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  // One detected value minus one fitted intake leaves 0 degrees of freedom, so p and accepted are
  // null rather than numbers.
  dir.Write("d.csv", "time_d,quantity,value,sf\n2,X:body,500,1.3\n");
  Outcome o = Fit({dir / "m.toml", dir / "d.csv", dir / "f.json", "", "", ""});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, HasSubstr("chi2 = 0, 0 degrees of freedom: not tested (1 detected value for "
                               "1 fitted parameter)"));
  const std::string json = ReadFileBytes(dir / "f.json");
  EXPECT_THAT(json, HasSubstr("\"p_value\": null"));
  EXPECT_THAT(json, HasSubstr("\"accepted\": null"));
}

TEST(FitCommand, ProblemsWriteNothing) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  dir.Write("d.csv", kData);
  dir.Write("bad.csv", "time_d,quantity,value,sf\n2,X:body,500,0.9\n");
  // Replaces the five characters "fit", quotes included, with 1, so the model's intake amount is
  // known and nothing is left to estimate.
  dir.Write("known.toml", std::string(kModel).replace(std::string(kModel).find("\"fit\""), 5, "1"));
  const struct {
    FitOptions options;
    std::string message;
  } cases[] = {
      {{dir / "none.toml", dir / "d.csv", dir / "f.json", "", "", ""},
       "zarnel: " + (dir / "none.toml") + ": cannot be read: No such file or directory\n"},
      {{dir / "m.toml", dir / "bad.csv", dir / "f.json", "", "", ""},
       "zarnel: " + (dir / "bad.csv") +
           ", line 2: sf: \"0.9\" is not above 1 (the scattering factor is a geometric standard "
           "deviation)\n"},
      {{dir / "known.toml", dir / "d.csv", dir / "f.json", "", "", ""},
       "zarnel: " + (dir / "known.toml") +
           ": no intake to fit: give the intake to estimate amount = \"fit\" (acute) or "
           "rate_per_d = \"fit\" (constant)\n"},
      {{dir / "m.toml", dir / "d.csv", dir / "no/dir/f.json", "", "", ""}, "f.json: cannot be"},
  };
  for (const auto& c : cases) {
    Outcome o = Fit(c.options);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_THAT(o.err, HasSubstr(c.message));
    // f.json is checked in every case, so a problem found in any input also keeps the output at a
    // valid path from being written.
    EXPECT_FALSE(std::filesystem::exists(dir / "f.json")) << c.message;
  }
}

// A model that leaves an intake to fit has no numbers to solve.
TEST(FitCommand, SolveRefusesAModelToFit) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  std::ostringstream out, err;
  EXPECT_EQ(RunSolve({dir / "m.toml", dir / "m.csv", {}, ""}, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr(", line 11: intake[0].amount: \"fit\" leaves the intake "
                                   "unknown, and only zarnel fit estimates it"));
  EXPECT_FALSE(std::filesystem::exists(dir / "m.csv"));
}

TEST(FitCommand, CommandLine) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  dir.Write("d.csv", kData);
  // The relative names are taken from the -C directory, as the f.json check there shows.
  const testing::ProgramResult run = testing::RunProgram(
      ZARNEL_BINARY, {"fit", "-C", dir.Path(), "m.toml", "d.csv", "--json", "f.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(dir.Exists("f.json"));
  const testing::ProgramResult usage =
      testing::RunProgram(ZARNEL_BINARY, {"fit", "m.toml", "d.csv", "--plot", "c.jpg"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_THAT(usage.err, HasSubstr("--plot c.jpg: the chart goes to a .png or .svg file"));
}

}  // namespace
}  // namespace zarnel
