/*
 * Runs the built zarnel program as a child process on a small parent-and-daughter model written
 * into a temporary directory, then checks its exit status, its stdout and stderr text and the
 * bytes of the files it writes. The status tells the kind of outcome: 0 for success, 1 for a usage
 * error with a single line on stderr, 2 for an input problem that leaves no output file behind,
 * and 3 for a model warning that still writes the results. Sampling must give the same bytes
 * whatever the thread count, sharding or merge order, and a missing threading module may cost only
 * time. NearestTime, ProgressText and ProgressLine are called directly, with a settable clock for
 * the progress line.
 */
#include "driver/sample_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/merge_command.h"
#include "driver/progress_line.h"
#include "driver/sensitivity_command.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadFileBytes;
using testing::RunProgram;
using ::testing::StartsWith;
using testing::TempDir;

// A parent and its daughter with uncertain transfers, intake and a shared
// factor; 5 output times (0.1 to 10 d), 11 columns per nuclide.
constexpr const char* kModel = R"(title = "uncertain chain"
[[nuclide]]
name = "P"
half_life_d = 8
daughters = [{ name = "D", branching = 1 }]
compartments = ["Gut", "Blood", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["Gut", "Blood", 0.5], ["Gut", "Feces", 1], ["Blood", "Urine", 2]]
[[nuclide]]
name = "D"
half_life_d = 3
compartments = ["Gut", "Blood", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["Gut", "Feces", 1], ["Blood", "Urine", 2]]
[[intake]]
nuclide = "P"
into = { Gut = 1 }
amount = 100
[output]
grid = { from_d = 0.1, to_d = 10, per_decade = 2 }
[uncertainty.transfers]
"Gut->Blood" = { triangular = [0.1, 0.5, 0.9] }
[uncertainty.intakes]
"intake[0].amount" = { lognormal_gsd = 1.3 }
[uncertainty.shared]
Urine = { lognormal_gsd = 1.5, transfers = ["P:Blood->Urine", "D:Blood->Urine"] }
)";

// Header of the bands file: one row per output time and column, with seven percentiles, the mean
// and uf.
constexpr const char* kBandsHeader = "time_d,column,p2.5,p5,p25,p50,p75,p95,p97.5,mean,uf\n";

// Runs zarnel with `args`.
testing::ProgramResult Zarnel(const std::vector<std::string>& args) {
  // The result carries the exit status and the captured stdout and stderr text that the checks
  // read.
  return RunProgram(ZARNEL_BINARY, args);
}

// With a newline the text up to and including it comes back ("a,b\nc" gives "a,b\n"); without one,
// find gives npos, npos + 1 wraps to 0, and the result is empty.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// 61 sets cannot be split evenly over 4 shards or 8 threads, so the workers get unequal shares,
// and their output must still match the single-thread run byte for byte for each of the three
// methods.
TEST(SampleCommand, ThreadsAndShardsWriteTheSameFiles) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  const std::string m = dir / "m.toml";
  for (const std::string method : {"lhs", "sobol", "random"}) {
    auto one = Zarnel({"sample", m, "-n", "61", "--method", method, "--threads", "1", "-o",
                       dir / "one.csv", "--samples", dir / "one_sets.csv"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");  // no progress line when stderr is no terminal
    EXPECT_THAT(one.out, HasSubstr("zarnel: wrote " + (dir / "one.csv")));
    auto eight = Zarnel({"sample", m, "-n", "61", "--method", method, "--threads", "8", "-o",
                         dir / "eight.csv", "--samples", dir / "eight_sets.csv"});
    ASSERT_EQ(eight.status, 0) << eight.err;
    std::vector<std::string> parts;
    for (int shard = 1; shard <= 4; ++shard) {
      const std::string part = dir / ("part" + std::to_string(shard) + ".zpart");
      auto run = Zarnel({"sample", m, "-n", "61", "--method", method, "--shard",
                         std::to_string(shard) + "/4", "-o", part});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(run.out, HasSubstr("(shard " + std::to_string(shard) + "/4, sets "));
      // Inserting at the front reverses the list to part4, part3, part2, part1, so merge cannot
      // rely on the order of its arguments.
      parts.insert(parts.begin(), part);  // merged in another order
    }
    std::vector<std::string> merge = {"merge"};
    merge.insert(merge.end(), parts.begin(), parts.end());
    merge.insert(merge.end(), {"-o", dir / "merged.csv", "--samples", dir / "merged_sets.csv"});
    auto merged = Zarnel(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;

    const std::string bands = ReadFileBytes(dir / "one.csv");
    EXPECT_EQ(FirstLine(bands), kBandsHeader);
    // 5 times x 22 columns, and the header.
    EXPECT_EQ(std::count(bands.begin(), bands.end(), '\n'), 5 * 22 + 1);
    // Whole files are compared, so any difference in row order or rounding between the thread and
    // shard paths fails here.
    EXPECT_EQ(ReadFileBytes(dir / "eight.csv"), bands) << method;
    EXPECT_EQ(ReadFileBytes(dir / "merged.csv"), bands) << method;
    const std::string sets = ReadFileBytes(dir / "one_sets.csv");
    EXPECT_THAT(FirstLine(sets), StartsWith("set,time_d,Gut->Blood,intake[0].amount,Urine,P:Gut,"));
    // Each set has one row per output time: 61 sets x 5 times, plus the header.
    EXPECT_EQ(std::count(sets.begin(), sets.end(), '\n'), 61 * 5 + 1);
    EXPECT_EQ(ReadFileBytes(dir / "eight_sets.csv"), sets) << method;
    EXPECT_EQ(ReadFileBytes(dir / "merged_sets.csv"), sets) << method;
  }
}

// Every dynamically loaded file of a run of `program`, as the dynamic
// loader reports them (LD_DEBUG=files): the lines naming "file=".
testing::ProgramResult WithLoadedFiles(const std::string& program,
                                       const std::vector<std::string>& args) {
  // The loader writes its trace to stderr, which is why the checks search result.err; the variable
  // is cleared right after the run so that later runs print no trace.
  setenv("LD_DEBUG", "files", 1);
  testing::ProgramResult result = RunProgram(program, args);
  unsetenv("LD_DEBUG");
  return result;
}

// TBB comes in a module that the program loads only when work asks for
// threads; a program without it works on one thread, says so, and writes
// the same bytes.
TEST(ThreadingModule, LoadedOnlyForThreadsAndAMissingOneCostsOnlyTime) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  const std::string m = dir / "m.toml";
  // File name looked for in the loader trace.
  const std::string module = "zarnel_threads.so";

  // A plain solve asks for no threads, so neither the module nor the TBB library may appear in the
  // trace.
  const auto small = WithLoadedFiles(ZARNEL_BINARY, {"solve", m, "-o", dir / "s.csv"});
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_THAT(small.err, Not(HasSubstr(module)));
  EXPECT_THAT(small.err, Not(HasSubstr("libtbb")));
  const auto threaded = WithLoadedFiles(
      ZARNEL_BINARY, {"sample", m, "-n", "40", "--threads", "3", "-o", dir / "threaded.csv"});
  ASSERT_EQ(threaded.status, 0) << threaded.err;
  EXPECT_THAT(threaded.err, HasSubstr(module));

  // The copy runs from the temporary directory, which holds no threading module, so asking for 3
  // threads has to fall back to one thread.
  std::filesystem::copy_file(ZARNEL_BINARY, dir / "zarnel");
  const std::string alone = dir / "zarnel";
  const auto missing =
      RunProgram(alone, {"sample", m, "-n", "40", "--threads", "3", "-o", dir / "alone.csv"});
  ASSERT_EQ(missing.status, 0) << missing.err;
  EXPECT_THAT(missing.err, HasSubstr("zarnel: on one thread: the threading module is missing "
                                     "(looked for "));
  // The fallback to one thread must write exactly the bytes of the threaded run.
  EXPECT_EQ(ReadFileBytes(dir / "alone.csv"), ReadFileBytes(dir / "threaded.csv"));
  const auto one =
      RunProgram(alone, {"sample", m, "-n", "40", "--threads", "1", "-o", dir / "one.csv"});
  ASSERT_EQ(one.status, 0) << one.err;
  // With --threads 1 the module is not wanted, so its absence is not reported.
  EXPECT_EQ(one.err, "");
  const auto solved = RunProgram(alone, {"solve", m, "-o", dir / "alone_s.csv"});
  ASSERT_EQ(solved.status, 0) << solved.err;
  EXPECT_EQ(ReadFileBytes(dir / "alone_s.csv"), ReadFileBytes(dir / "s.csv"));
}

// -C makes the relative names resolve inside the temporary directory. "--column body" matches both
// P:body and D:body, and with P:urine_24h that gives 3 columns x 5 times + header = 16 lines. The
// first -o takes the bands .csv, the second the chart; bytes 1 to 3 of a PNG file read "PNG".
TEST(SampleCommand, ChosenColumnsAndTheBandChart) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  auto run = Zarnel({"-C", dir.Path(), "sample", "m.toml", "-n", "20", "--column", "body",
                     "--column", "P:urine_24h", "-o", "b.csv", "--plot", "P:body", "--plot",
                     "urine_24h", "-o", "chart.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bands = ReadFileBytes(dir / "b.csv");
  EXPECT_THAT(bands, HasSubstr("\n0.1,P:body,"));
  EXPECT_THAT(bands, HasSubstr("\n0.1,D:body,"));
  EXPECT_THAT(bands, HasSubstr("\n10,P:urine_24h,"));
  EXPECT_EQ(std::count(bands.begin(), bands.end(), '\n'), 5 * 3 + 1);
  EXPECT_EQ(ReadFileBytes(dir / "chart.png").substr(1, 3), "PNG");
}

// Each usage error must end with status 1 and one line on stderr; for "-n ten" only the flag name
// is checked.
TEST(SampleCommand, UsageErrors) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  const std::string m = dir / "m.toml";
  const std::string o = dir / "b.csv";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"sample", m, "-o", o}, "-n is required"},
      {{"sample", m, "-n", "0", "-o", o}, "-n 0: at least 1 parameter set"},
      {{"sample", m, "-n", "-10", "-o", o}, "-n -10: at least 1 parameter set"},
      {{"sample", m, "-n", "10", "--seed", "-5", "-o", o}, "--seed -5: a whole number, 0 or more"},
      {{"sensitivity", m, "--sobol", "-1", "-o", o}, "--sobol -1: 0 or more rows"},
      {{"sensitivity", m, "--seed", "-1", "-o", o}, "--seed -1: a whole number, 0 or more"},
      {{"sample", m, "-n", "ten", "-o", o}, "-n"},
      {{"sample", m, "-n", "10"}, "-o BANDS.csv is required"},
      {{"sample", m, "-n", "10", "--method", "halton", "-o", o},
       "--method halton: the methods are lhs, sobol and random"},
      {{"sample", m, "-n", "10", "--threads", "-2", "-o", o}, "--threads -2: at least 1"},
      {{"sample", m, "-n", "10", "-o", dir / "b.txt"}, "the bands go to a .csv file"},
      {{"sample", m, "-n", "10", "-o", o, "-o", dir / "c.csv"}, "a second .csv file"},
      {{"sample", m, "-n", "10", "-o", o, "-o", dir / "c.png"}, "a chart needs --plot COLUMN"},
      {{"sample", m, "-n", "10", "-o", o, "--plot", "body"}, "--plot needs -o FILE.png"},
      {{"sample", m, "-n", "10", "--shard", "0/4", "-o", dir / "p"}, "--shard 0/4: give I/K"},
      {{"sample", m, "-n", "10", "--shard", "5/4", "-o", dir / "p"}, "--shard 5/4: give I/K"},
      {{"sample", m, "-n", "10", "--shard", "1/", "-o", dir / "p"}, "--shard 1/: give I/K"},
      {{"sample", m, "-n", "10", "--shard", "1/4x", "-o", dir / "p"}, "--shard 1/4x: give I/K"},
      {{"sample", m, "-n", "10", "--shard", "1/4", "-o", o}, "a shard writes a part file, not a"},
      {{"sample", m, "-n", "10", "--shard", "1/4"}, "--shard needs one -o PART"},
      {{"sample", m, "-n", "10", "--shard", "1/4", "-o", dir / "p", "--samples", dir / "s.csv"},
       "--samples and --plot go to zarnel merge"},
      {{"merge", "-o", o}, "PART is required"},
      {{"merge", dir / "p", "-o", o, "-o", dir / "b.svg"}, "a chart needs --plot COLUMN"},
      {{"merge", dir / "p"}, "-o BANDS.csv is required"},
      {{"sensitivity", m}, "-o SENS.csv is required"},
      {{"sensitivity", m, "-o", o, "--plot", "P:body"}, "--plot and --at need -o FILE.png"},
      {{"sensitivity", m, "-o", o, "-o", dir / "t.png", "--plot", "P:body"},
       "a tornado chart needs --plot COLUMN and --at T"},
      {{"sensitivity", m, "-o", o, "-o", dir / "t.png", "--plot", "P:body", "--at", "0"},
       "--at 0: a time after 0 (days)"},
  };
  for (const Case& c : cases) {
    auto run = Zarnel(c.args);
    EXPECT_EQ(run.status, 1) << c.message << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // No case may have created the bands file.
  EXPECT_FALSE(std::filesystem::exists(o));
}

TEST(SampleCommand, InputProblemsWriteNothing) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  std::string certain = kModel;
  certain.resize(certain.find("[uncertainty.transfers]"));
  dir.Write("certain.toml", certain);
  dir.Write("bad.toml", std::string(kModel) + "\"Gut->Feces\" = { lognormal_gsd = 0.5 }\n");
  const std::string m = dir / "m.toml";
  const std::string o = dir / "b.csv";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"sample", dir / "none.toml", "-n", "5", "-o", o},
       "none.toml: cannot be read: No such file"},
      {{"sample", dir / "certain.toml", "-n", "5", "-o", o},
       "certain.toml: the model has no [uncertainty] table: nothing varies"},
      {{"sample", dir / "bad.toml", "-n", "5", "-o", o},
       "bad.toml, line 27: uncertainty.shared.\"Gut->Feces\".lognormal_gsd: the geometric "
       "standard deviation 0.5 is not above 1"},
      {{"sample", m, "-n", "5", "--column", "lung", "-o", o}, "no column lung in the results"},
      {{"sample", m, "-n", "5", "--column", "P:body", "-o", o, "--plot", "D:body", "-o",
        dir / "c.png"},
       "no column D:body to plot among the sampled columns"},
      {{"sample", m, "-n", "3", "--shard", "1/4", "-o", dir / "p"}, "4 shards for 3 sets"},
      {{"sample", m, "-n", "1099511627776", "-o", o}, "of memory, more than there is"},
      {{"sample", m, "-n", "5", "-o", dir / "no/such/b.csv"}, "b.csv: cannot be created"},
      {{"sensitivity", dir / "certain.toml", "-o", o}, "has no [uncertainty] table"},
      {{"sensitivity", m, "-o", o, "--plot", "body", "--at", "1", "-o", dir / "t.png"},
       "--plot body means 2 columns (P:body, D:body); name one"},
      {{"sensitivity", m, "-o", o, "--plot", "lung", "--at", "1", "-o", dir / "t.png"},
       "--plot lung names no column of the results"},
  };
  for (const Case& c : cases) {
    auto run = Zarnel(c.args);
    EXPECT_EQ(run.status, 2) << c.message << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_FALSE(std::filesystem::exists(o)) << c.message;
    EXPECT_FALSE(std::filesystem::exists(dir / "p")) << c.message;
    EXPECT_FALSE(std::filesystem::exists(dir / "c.png")) << c.message;
    EXPECT_FALSE(std::filesystem::exists(dir / "t.png")) << c.message;
  }
}

// The replaced text "into = { Gut = 1 }" is 18 characters long; the changed intake must give a
// warning and status 3, yet the bands file is still written.
TEST(SampleCommand, ModelWarningsEndWithStatusThree) {
  TempDir dir;
  std::string model = kModel;
  model.replace(model.find("into = { Gut = 1 }"), 18, "into = { Gut = 0.5 }");
  dir.Write("m.toml", model);
  auto run = Zarnel({"sample", dir / "m.toml", "-n", "4", "-o", dir / "b.csv"});
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.err, HasSubstr("warning: "));
  EXPECT_TRUE(std::filesystem::exists(dir / "b.csv"));
}

// a1 to a3 form a whole run with seed 1; b3 is shard 3 of a run with seed 2, and "damaged" is a2
// with one bit flipped in its middle byte.
TEST(MergeCommand, RefusesPartsThatDoNotMakeARun) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  const std::string m = dir / "m.toml";
  auto part = [&](const std::string& name, const std::string& shard, const std::string& seed) {
    auto run =
        Zarnel({"sample", m, "-n", "12", "--seed", seed, "--shard", shard, "-o", dir / name});
    ASSERT_EQ(run.status, 0) << run.err;
  };
  part("a1", "1/3", "1");
  part("a2", "2/3", "1");
  part("a3", "3/3", "1");
  part("b3", "3/3", "2");
  std::string damaged = ReadFileBytes(dir / "a2");
  // XOR with 0x10 flips a single bit, so the file keeps its length but its content changes.
  damaged[damaged.size() / 2] ^= 0x10;
  dir.Write("damaged", damaged);
  dir.Write("text.csv", "time_d\n1\n");
  const std::string o = dir / "b.csv";
  struct Case {
    std::vector<std::string> parts;
    const char* message;
  } cases[] = {
      {{"a1", "a3"}, "the part of shard 2/3 is missing"},
      {{"a1", "a2", "a2", "a3"}, "shard 2/3 is given twice"},
      {{"a1", "a2", "b3"}, "do not belong together: they are sampled with different seeds (1, 2)"},
      {{"a1", "damaged", "a3"}, "damaged: the part file is damaged or cut short"},
      {{"a1", "text.csv"}, "text.csv: not a part file of zarnel sample --shard"},
      {{"a1", "a2", "a3", "a4"}, "a4: cannot be read: No such file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-C", dir.Path(), "merge"};
    args.insert(args.end(), c.parts.begin(), c.parts.end());
    args.insert(args.end(), {"-o", "b.csv"});
    auto run = Zarnel(args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_FALSE(std::filesystem::exists(o)) << c.message;
  }
  // The same three good parts, in a shuffled order, merge with status 0.
  auto whole = Zarnel({"-C", dir.Path(), "merge", "a3", "a1", "a2", "-o", "b.csv"});
  EXPECT_EQ(whole.status, 0) << whole.err;
}

// "--column body" gives P:body and D:body; the three uncertain parameters are Gut->Blood,
// intake[0].amount and Urine. That makes 2 x 5 x 3 rows plus the header.
TEST(SensitivityCommand, WritesTheTableAndTheTornadoChart) {
  TempDir dir;
  dir.Write("m.toml", kModel);
  auto run = Zarnel({"-C", dir.Path(), "sensitivity", "m.toml", "--sobol", "64", "--column", "body",
                     "-o", "s.csv", "--plot", "P:body", "--at", "3", "-o", "t.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string csv = ReadFileBytes(dir / "s.csv");
  EXPECT_EQ(FirstLine(csv),
            "column,time_d,parameter,local,first_order,first_order_lo,first_order_hi,total,"
            "total_lo,total_hi\n");
  // 2 columns x 5 times x 3 parameters, every field filled.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2 * 5 * 3 + 1);
  // No ",," anywhere means no field of the table is left empty.
  EXPECT_EQ(csv.find(",,"), std::string::npos);
  EXPECT_THAT(csv, HasSubstr("\nP:body,0.1,Gut->Blood,"));
  EXPECT_THAT(csv, HasSubstr("\nD:body,10,Urine,"));
  EXPECT_EQ(ReadFileBytes(dir / "t.png").substr(1, 3), "PNG");
  // A run without --sobol, charting D:body at 5 d into an SVG whose title names the output time
  // chosen.
  auto local = Zarnel({"-C", dir.Path(), "sensitivity", "m.toml", "-o", "l.csv", "--plot", "D:body",
                       "--at", "5", "-o", "l.svg"});
  ASSERT_EQ(local.status, 0) << local.err;
  // The nearest output time to 5 d on a log scale is 3.16 d.
  EXPECT_THAT(ReadFileBytes(dir / "l.svg"), HasSubstr("D:body at 3.162 d: local sensitivities"));
}

// Distances are compared on a log scale, so the boundary between 1 and 10 lies at sqrt(10), about
// 3.162: 3.1 goes to index 1 and 3.2 to index 2. Times outside the grid go to the first or last
// entry.
TEST(SensitivityCommand, NearestTimeOnALogScale) {
  const std::vector<double> times = {0.1, 1, 10, 100};
  EXPECT_EQ(NearestTime(times, 0.001), 0u);
  EXPECT_EQ(NearestTime(times, 3.1), 1u);
  EXPECT_EQ(NearestTime(times, 3.2), 2u);
  EXPECT_EQ(NearestTime(times, 1e9), 3u);
}

// The arguments are sets done, total sets and seconds so far. For example, 100 sets in 2 s is 50
// per second, and the 900 left take 18 s. 10 sets in 10 s leaves 9990 s, shown as 2 h 46 min
// without the seconds. 500 sets in 150 s is 3.33 per second, shown as 3, and the 500 left take 150
// s = 2 min 30 s.
TEST(ProgressLine, SaysHowFarAndHowLong) {
  EXPECT_EQ(ProgressText(0, 1000, 0), "zarnel: 0 of 1000 sets");
  EXPECT_EQ(ProgressText(10, 1000, 0.9), "zarnel: 10 of 1000 sets");  // too early for a rate
  EXPECT_EQ(ProgressText(100, 1000, 2), "zarnel: 100 of 1000 sets, 50 per second, 18 s left");
  EXPECT_EQ(ProgressText(10, 10000, 10), "zarnel: 10 of 10000 sets, 1 per second, 2 h 46 min left");
  EXPECT_EQ(ProgressText(500, 1000, 150),
            "zarnel: 500 of 1000 sets, 3 per second, 2 min 30 s left");
}

// The clock starts at 100 s. The update at 101.1 s shows 2 sets in 1.1 s, about 1.8 per second,
// shown as 2. The one at 101.15 s comes within 0.2 s of the last redraw and is skipped. The final
// one at 101.2 s is shown anyway: 4 sets in 1.2 s is 3 per second.
TEST(ProgressLine, RedrawsAtMostFiveTimesASecondAndClearsItself) {
  std::ostringstream out;
  double now = 100;
  {
    ProgressLine line(out, [&] { return now; });
    line.SetsDone(1, 4);  // shown
    now += 1.1;
    line.SetsDone(2, 4);  // shown, with the rate
    now += 0.05;
    line.SetsDone(3, 4);  // too soon after the last line
    now += 0.05;
    line.SetsDone(4, 4);  // too soon, but the end is always shown
  }
  const std::string first = "zarnel: 1 of 4 sets";
  const std::string second = "zarnel: 2 of 4 sets, 2 per second, 1 s left";
  const std::string last = "zarnel: 4 of 4 sets, 3 per second, 0 s left";
  EXPECT_EQ(out.str(), "\r" + first + "\r" + second + "\r" + last + "\r" +
                           std::string(last.size(), ' ') + "\r");
}

}  // namespace
}  // namespace zarnel
