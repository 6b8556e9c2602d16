/*
 * Tests the convert command, which reads a legacy model at input/NAME.inp together with the
 * writim.dat report times beside that input directory, and writes the model in TOML form. Each
 * test lays out files in a TempDir and calls RunConvert through Convert, which captures the status
 * and both streams. Status 0 means written, 2 means refused with no output file left behind, and 3
 * means the file was written but the report times were cut. Successful output is parsed back with
 * ParseTomlModel to prove the written file is a readable model.
 */
#include "driver/convert_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "model/toml_model.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempDir;

// The exit status and the full text of both streams, so a failed expectation can print the error
// text.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The argument list is the model path, then the output path.
Outcome Convert(const std::string& model, const std::string& output) {
  std::ostringstream out, err;
  int status = RunConvert({model, output}, out, err);
  return {status, out.str(), err.str()};
}

// A minimal legacy model: the round trip below expects it to come back, from a file named m.inp,
// as a first nuclide named M.
constexpr const char* kModel = "THALF 8.02\nCOM\nst 1\nEND L\nT\nst->ub 2\nub->urine 12\nEOF\n";

TEST(ConvertCommand, WritesAFileThatReadsBack) {
  TempDir dir;
  dir.Write("input/m.inp", kModel);
  dir.Write("writim.dat", "START\n1\n2\nEND\n");
  Outcome o = Convert(dir / "input/m.inp", dir / "m.toml");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(o.out, HasSubstr("wrote " + (dir / "m.toml")));
  const Result<TomlModel> r = ParseTomlModel(ReadFileBytes(dir / "m.toml"), "m.toml");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->model.nuclides[0].name, "M");
  // The two lines between START and END in writim.dat come back as the report times {1, 2}.
  EXPECT_EQ(r->model.times_d, (std::vector<double>{1, 2}));
}

TEST(ConvertCommand, ProblemsEndWithStatus2AndNoFile) {
  TempDir dir;
  dir.Write("input/m.inp", kModel);
  // The self-transfer sits on the fifth line, which the expected message must name.
  dir.Write("input/bad.inp", "COM\na 1\nEND L\nT\na->a 1\nEOF\n");
  dir.Write("writim.dat", "START\n1\nEND\n");
  // The same text as the good model, so its refusal can only come from the path not lying in a
  // directory named input.
  dir.Write("elsewhere/m.inp", kModel);
  struct Case {
    std::string model, output, fragment;
  } cases[] = {
      {dir / "elsewhere/m.inp", dir / "a.toml", "a legacy model is a file input/NAME.inp"},
      {dir / "input/none.inp", dir / "a.toml", "cannot be opened: No such file or directory"},
      {dir / "input/bad.inp", dir / "a.toml", "bad.inp, line 5: a transfer from \"a\" to itself"},
      {dir / "input/m.inp", dir / "no/such/dir/a.toml", "a.toml: cannot be created"},
      {dir / "input/m.inp", dir / "m.csv",
       "m.csv: a model of the TOML form is written to a file whose name ends in .toml"},
      {dir / "input/m.inp", dir / "m", "whose name ends in .toml"},
  };
  for (const Case& c : cases) {
    Outcome o = Convert(c.model, c.output);
    EXPECT_EQ(o.status, 2) << c.model;
    EXPECT_THAT(o.err, HasSubstr(c.fragment)) << c.model;
    // Each refusal must also leave no output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(c.output)) << c.model;
  }
}

// The TOML file is never one of the files read, under any name.
TEST(ConvertCommand, NeverWritesOverItsInputs) {
  TempDir dir;
  dir.Write("input/m.inp", kModel);
  dir.Write("writim.dat", "START\n1\nEND\n");
  // link makes model.toml a second name for the same file as m.inp, so a comparison of path
  // strings alone would not catch the clash.
  ASSERT_EQ(link((dir / "input/m.inp").c_str(), (dir / "model.toml").c_str()), 0);
  // The same trick on writim.dat shows that the times file counts among the inputs too.
  ASSERT_EQ(link((dir / "writim.dat").c_str(), (dir / "times.toml").c_str()), 0);
  for (const char* output : {"model.toml", "times.toml"}) {
    Outcome o = Convert(dir / "input/m.inp", dir / output);
    EXPECT_EQ(o.status, 2) << output;
    EXPECT_THAT(o.err, HasSubstr(dir / output + ": is the input file ")) << output;
  }
  // After both refusals, the inputs still hold their original bytes.
  EXPECT_EQ(ReadFileBytes(dir / "input/m.inp"), kModel);
  EXPECT_EQ(ReadFileBytes(dir / "writim.dat"), "START\n1\nEND\n");
}

TEST(ConvertCommand, CutReportTimesEndWithStatus3) {
  TempDir dir;
  dir.Write("input/m.inp", kModel);
  std::string times = "START\n";
  // 171 times, one more than the 170 the message names as the limit.
  for (int k = 1; k <= 171; ++k) times += std::to_string(k) + "\n";
  dir.Write("writim.dat", times + "END\n");
  Outcome o = Convert(dir / "input/m.inp", dir / "m.toml");
  EXPECT_EQ(o.status, 3);
  EXPECT_THAT(o.err, HasSubstr("more than 170 report times"));
  // Status 3 is a warning: the file is still written and holds the first 170 times.
  const Result<TomlModel> r = ParseTomlModel(ReadFileBytes(dir / "m.toml"), "m.toml");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->model.times_d.size(), 170u);
}

}  // namespace
}  // namespace zarnel
