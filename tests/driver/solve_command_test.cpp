#include "driver/solve_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"
#include "zarnel/zarnel.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempDir;

constexpr const char* kModel = R"(title = "t"
[[nuclide]]
name = "a,b"
half_life_d = 2
compartments = ["A", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 1]]
[[intake]]
nuclide = "a,b"
into = { A = 1 }
amount = 1
[output]
times_d = [1]
)";

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Solve(const SolveOptions& options) {
  std::ostringstream out, err;
  const int status = RunSolve(options, out, err);
  return {status, out.str(), err.str()};
}

TEST(SolveCommand, WritesTheCsvBesideTheModel) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  Outcome o = Solve({dir / "m.toml", "", {}, ""});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, HasSubstr("wrote " + (dir / "m.csv")));
  const std::string csv = ReadFileBytes(dir / "m.csv");
  // Names that hold a comma are quoted; LF line ends; t = 0 and t = 1.
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "time_d,\"a,b:A\",\"a,b:Urine\",\"a,b:U:A\",\"a,b:urine_per_d\",\"a,b:feces_per_d\","
            "\"a,b:urine_24h\",\"a,b:feces_24h\",\"a,b:body\"");
  EXPECT_THAT(csv, HasSubstr("\n0,1,0,0,1,0,0,0,1\n1,"));
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
}

// Cleared at 1 per day with a half-life of 2 d, the body holds e^-1.35 t:
// about 1e-234 at 400 d, below the smallest double by 600 d. Every row is
// written, and stderr says from when the body is empty; the status is 0.
TEST(SolveCommand, SaysFromWhenTheBodyIsEmpty) {
  TempDir dir;
  std::string text = kModel;
  text.replace(text.find("times_d = [1]"), 13, "times_d = [1, 100, 400, 600, 1000]");
  dir.Write("m.toml", text);
  Outcome o = Solve({dir / "m.toml", "", {}, ""});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.err, HasSubstr("zarnel: the body is empty from 600 d on"));
  const std::string csv = ReadFileBytes(dir / "m.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);
  // With the body still holding activity at the end, nothing is said.
  dir.Write("short.toml", kModel);
  EXPECT_EQ(Solve({dir / "short.toml", "", {}, ""}).err, "");
}

TEST(SolveCommand, ProblemsWriteNothing) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  dir.Write("bad.toml", std::string(kModel) + "extra = 1\n");
  struct Case {
    SolveOptions options;
    const char* fragment;
  } cases[] = {
      {{dir / "none.toml", dir / "o.csv", {}, ""},
       "none.toml: cannot be read: No such file or directory"},
      {{dir / "bad.toml", dir / "o.csv", {}, ""}, "line 14: output.extra: unknown key"},
      {{dir / "m.toml", dir / "o.csv", {"nothing"}, dir / "o.png"}, "no column nothing to plot"},
      {{dir / "m.toml", dir / "no/dir/o.csv", {}, ""}, "o.csv: cannot be created"},
      {{dir.Path(), dir / "o.csv", {}, ""}, ": cannot be read: it is a directory"},
      {{"/dev/zero", dir / "o.csv", {}, ""}, "/dev/zero: cannot be read: it is not a regular file"},
  };
  for (const Case& c : cases) {
    Outcome o = Solve(c.options);
    EXPECT_EQ(o.status, 2) << c.fragment;
    EXPECT_THAT(o.err, HasSubstr(c.fragment));
    EXPECT_FALSE(std::filesystem::exists(dir / "o.csv")) << c.fragment;
    EXPECT_FALSE(std::filesystem::exists(dir / "o.png")) << c.fragment;
  }
}

// The results never go over the model: neither to the CSV name that a
// model not ending in .toml gives by default, nor to another name of it.
TEST(SolveCommand, NeverWritesOverTheModel) {
  TempDir dir;
  dir.Write("model.csv", kModel);
  dir.Write("m.toml", kModel);
  ASSERT_EQ(link((dir / "m.toml").c_str(), (dir / "linked.csv").c_str()), 0);
  struct Case {
    SolveOptions options;
    std::string message;
  } cases[] = {
      {{dir / "model.csv", "", {}, ""},
       dir / "model.csv: is an input of this command; it is not written over (name another "
             "output file)"},
      {{dir / "m.toml", dir / "linked.csv", {}, ""},
       dir / "linked.csv: is the input file " + dir / "m.toml" +
           "; it is not written over (name another output file)"},
      {{dir / "m.toml", dir / "o.csv", {"body"}, dir / "linked.csv"}, "linked.csv: is the input"},
  };
  for (const Case& c : cases) {
    Outcome o = Solve(c.options);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_THAT(o.err, HasSubstr(c.message));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ReadFileBytes(dir / "model.csv"), kModel);
    EXPECT_EQ(ReadFileBytes(dir / "m.toml"), kModel);
    EXPECT_FALSE(std::filesystem::exists(dir / "o.csv"));
  }
}

TEST(SolveCommand, WarningsStillWriteAndEndWithStatus3) {
  TempDir dir;
  std::string text = kModel;
  text.replace(text.find("into = { A = 1 }"), 16, "into = { A = 0.5 }");
  dir.Write("m.toml", text);
  Outcome o = Solve({dir / "m.toml", dir / "o.csv", {}, ""});
  EXPECT_EQ(o.status, 3);
  EXPECT_THAT(o.err, HasSubstr("warning: " + (dir / "m.toml") +
                               ", line 10: intake[0].into: the fractions"));
  EXPECT_TRUE(std::filesystem::exists(dir / "o.csv"));
}

TEST(SolveCommand, DrawsTheChosenColumns) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  Outcome o = Solve({dir / "m.toml", dir / "o.csv", {"body", "a,b:A"}, dir / "o.svg"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string svg = ReadFileBytes(dir / "o.svg");
  EXPECT_THAT(svg, HasSubstr("<svg"));
}

TEST(SolveCommand, OutputsByExtension) {
  SolveArguments line;
  line.model = "m.toml";
  line.directory = "d";
  line.outputs = {"r.csv", "c.png"};
  line.plot_columns = {"body"};
  const Result<SolveOptions> options = SolveOptionsOf(line);
  ASSERT_TRUE(options) << options.error().Text();
  EXPECT_EQ(options->csv_path, "d/r.csv");
  EXPECT_EQ(options->chart_path, "d/c.png");
  EXPECT_EQ(options->model_path, "d/m.toml");

  const std::vector<std::vector<std::string>> bad_outputs = {
      {"r.txt"}, {"a.csv", "b.csv"}, {"c.png"}};
  for (const auto& outputs : bad_outputs) {
    line.outputs = outputs;
    line.plot_columns = outputs.size() == 1 && outputs[0] == "c.png"
                            ? std::vector<std::string>{}
                            : std::vector<std::string>{"body"};
    EXPECT_FALSE(SolveOptionsOf(line)) << outputs[0];
  }
  line.outputs = {"r.csv"};
  line.plot_columns = {"body"};
  EXPECT_FALSE(SolveOptionsOf(line));  // --plot without a chart
}

// The empty body is found as the rows pass: the time of the first row of
// the stretch of rows at the end whose body columns all hold 0.
TEST(SolveCommand, BodyEmptyWatchFindsTheEmptyStretchAtTheEnd) {
  const std::vector<std::string> columns = {"time_d", "P:A", "P:body", "D:body", "P:U:A"};
  const struct {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::optional<double> from;
  } cases[] = {
      {"empty from the third row",
       {{0, 1, 1, 0, 0}, {1, 1, 1e-300, 0, 5}, {2, 0, 0, 0, 5}, {3, 0, 0, 0, 5}},
       2},
      {"holds activity at the end", {{0, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 1e-320, 0}}, {}},
      {"empty, then not, then empty again",
       {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 1, 0, 0}, {3, 0, 0, 0, 0}},
       3},
      {"empty throughout", {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}}, 0},
      {"no row", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BodyEmptyWatch watch(columns);
    for (const std::vector<double>& row : c.rows) watch.Row(row);
    EXPECT_EQ(watch.From(), c.from);
  }
  BodyEmptyWatch no_body({"time_d", "P:A"});
  no_body.Row(std::vector<double>{0, 0});
  EXPECT_EQ(no_body.From(), std::nullopt);
}

// The rows of a model with more output times than the solver's chunk go to
// the file as they come: the file is the library's CSV of the whole table,
// byte for byte, and the chart draws every row.
TEST(SolveCommand, TheStreamedFileIsTheLibrarysTable) {
  TempDir dir;
  std::string text = kModel;
  text.replace(text.find("times_d = [1]"), 13,
               "grid = { from_d = 0.001, to_d = 300, per_decade = 2000 }");
  dir.Write("m.toml", text);
  Outcome o = Solve({dir / "m.toml", dir / "m.csv", {"body"}, dir / "m.svg"});
  ASSERT_EQ(o.status, 0) << o.err;
  const Result<ChainModel> model = LoadModel(dir / "m.toml");
  ASSERT_TRUE(model);
  ASSERT_GT(model->times_d.size(), 10000u);
  const Result<ChainTable> table = SolveModel(*model);
  ASSERT_TRUE(table);
  EXPECT_TRUE(ReadFileBytes(dir / "m.csv") == ChainTableCsv(*table));
  EXPECT_FALSE(ReadFileBytes(dir / "m.svg").empty());
}

}  // namespace
}  // namespace zarnel
