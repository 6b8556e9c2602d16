/*
 * Tests the readers for two text inputs: the report-time list "writim.dat" and the step schedule
 * "timin.dat". ReadTimeGrid turns text into ReportTimes (the times plus a cut flag), and
 * SetReportTimes copies that into a Model's 1-based TimeGrid, Ntimes and times_cut.
 * ReadStepSchedule yields a StepSchedule that SetStepSchedule places in StepSize[1..5] and
 * StepBound[1..4]. StepsUsingSize maps the bounds and a size number to the steps that would use
 * that size, and the schedule's rejection messages quote that range. Errors come back in a Result
 * whose Text() carries the file name and, where known, the line.
 */
#include "model/time_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::Crlf;

// A "writim.dat" with `count` time lines 1, 2, ..., count.
std::string NumberedTimes(int count) {
  // Line ends here are LF only; callers pass the text through Crlf when they want CR LF. For count
  // 3 the text is "START\n1\n2\n3\nEND\n".
  std::string text = "START\n";
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text + "END\n";
}

// Each case must read without error, give exactly the listed times in order, and leave cut unset,
// since no case has more than 170 times.
TEST(TimeGrid, ReadsTheTimesBetweenStartAndEnd) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<double> times;
    // Defaults to true, so only the one LF case has to set it.
    bool crlf = true;  // lines ended by CR LF; false: as written, with LF
  };
  // The first case shows that START and END are matched as line prefixes ("STARTING HERE" opens
  // the list), that "1E+2" reads as 100, and that the line after END (the 7) is never read.
  const Case cases[] = {
      {"title lines before START are skipped; text after a number is ignored",
       "Report times for the test\nSTARTING HERE\n1\n 2.5 days\n1E+2\nEND\n7\n",
       {1, 2.5, 100}},
      {"START directly followed by END", "START\nEND\n", {}},
      {"any line beginning with END ends the list", "START\n3\nENDING\n4\nEND\n", {3}},
      {"a comma after a blank is text after the number", "START\n1 ,5\n2\t,x\nEND\n", {1, 2}},
      {"LF-only line ends", "START\n0.5\n1\nEND\n", {0.5, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Converting to CR LF here checks that the reader strips the CR before it parses a number.
    Result<ReportTimes> read = ReadTimeGrid(c.crlf ? Crlf(c.file) : c.file);
    ASSERT_TRUE(read) << read.error().Text();
    EXPECT_EQ(read->times, c.times);
    // cut is set only when the list runs past 170 times, which none of these cases do.
    EXPECT_FALSE(read->cut);
  }
}

// 170 is the limit. Exactly that many fill the list and still leave cut unset.
TEST(TimeGrid, AcceptsExactly170Times) {
  Result<ReportTimes> read = ReadTimeGrid(Crlf(NumberedTimes(170)));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->times.size(), 170u);
  // The index is 0-based: element 169 is the 170th time, and its value is 170 because
  // NumberedTimes counts from 1.
  EXPECT_EQ(read->times[169], 170);
  EXPECT_FALSE(read->cut);
}

// Past the limit the read still succeeds. It keeps times 1 to 170, drops 171 to 175 and sets cut,
// and the caller prints TimeGridOverflowLines.
TEST(TimeGrid, The171stTimeEndsTheListWithTheFirst170) {
  Result<ReportTimes> read = ReadTimeGrid(Crlf(NumberedTimes(175)));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->times.size(), 170u);
  EXPECT_EQ(read->times[0], 1);
  EXPECT_EQ(read->times[169], 170);
  EXPECT_TRUE(read->cut);
  // The printed number is NumberText (" 170") and one blank.
  EXPECT_EQ(TimeGridOverflowLines(),
            (std::vector<std::string>{
                "Error: Number of times in WRITIM.DAT exceeds the program dimensions.",
                "Maximum number of time is  170 "}));
  // The model table is 1-based, so TimeGrid[170] holds the last kept time.
  Model model;
  SetReportTimes(model, *read);
  EXPECT_EQ(model.Ntimes, 170);
  EXPECT_EQ(model.TimeGrid[170], 170);
  EXPECT_TRUE(model.times_cut);
}

// Each text must fail with an exact message. Line numbers count every line from 1, title lines
// included, and a file with no lines gets no line number.
TEST(TimeGrid, RejectsAMalformedFile) {
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"no START line", "Times\n1\n2\nEND\n",
       "writim.dat, line 4: the file ends before its \"START\" line"},
      {"no END line", "START\n1\n2\n", "writim.dat, line 3: the file ends before its \"END\" line"},
      {"empty file", "", "writim.dat: the file ends before its \"START\" line"},
      {"a time beyond the float range", "START\n1\n1e999\nEND\n",
       "writim.dat, line 3: the report time \"1e999\" is out of range (the limit is a magnitude "
       "of 1.79769313486232E+308)"},
      // Times that are not there: read as 0 they would report at the start.
      {"keywords are case-sensitive: \"end\" is a time line", "start\nSTART\nend\nEND\n",
       "writim.dat, line 3: the report time \"end\" is not a number"},
      {"a blank line", "START\n1\n\n5\nEND\n", "writim.dat, line 3: the report time is missing"},
      {"a line of blanks", "START\n \t \nEND\n", "writim.dat, line 2: the report time is missing"},
      {"a word", "START\nabc\nEND\n",
       "writim.dat, line 2: the report time \"abc\" is not a number"},
      {"nan", "START\n1\nnan\nEND\n",
       "writim.dat, line 3: the report time \"nan\" is not a number"},
      {"a decimal comma", "START\n0,5\nEND\n",
       "writim.dat, line 2: the report time \"0,5\" has a comma directly after its number (the "
       "decimal mark is \".\")"},
      // Only the next time is ever tested: 1, 10, 5, 100 would give two
      // rows labelled about 10.
      {"a time before the one above it", "START\n1\n10\n5\n100\nEND\n",
       "writim.dat, line 4: the report time 5 does not come after 10 on the line before (report "
       "times must increase)"},
      {"the same time twice", "Times\nSTART\n0.5\n0.5\nEND\n",
       "writim.dat, line 4: the report time .5 does not come after .5 on the line before (report "
       "times must increase)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case goes through Crlf, so the quoted texts in the messages show that the CR is not
    // part of them.
    Result<ReportTimes> read = ReadTimeGrid(Crlf(c.file));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Text(), c.message);
  }
}

TEST(StepSchedule, ReadsFiveSizesAndFourRoundedBounds) {
  struct Case {
    const char* what;
    std::string file;
    std::array<double, 5> sizes;
    std::array<int, 4> bounds;
  };
  const Case cases[] = {
      {"one line, commas",
       "0.01,0.1,1,10,100,100,190,280,370\n",
       {0.01, 0.1, 1, 10, 100},
       {100, 190, 280, 370}},
      {"one number a line",
       "0.01\n0.1\n1\n10\n100\n100\n190\n280\n370\n",
       {0.01, 0.1, 1, 10, 100},
       {100, 190, 280, 370}},
      {"blanks, and text after the ninth number",
       "0.01 0.1 1 10 100\n100 190 280 370\n9 9 9\n",
       {0.01, 0.1, 1, 10, 100},
       {100, 190, 280, 370}},
      {"bounds round to the nearest integer, ties to even",
       "1,1,1,1,1,12.5,13.5,-0.5,2.4999\n",
       {1, 1, 1, 1, 1},
       {12, 14, 0, 2}},
      // Missing numbers read as 0: all bounds 0, so every step takes size 5.
      {"only the five sizes", "0,0,0,0,0.5\n", {0, 0, 0, 0, 0.5}, {0, 0, 0, 0}},
      {"sizes at their limits",
       "1e-30,1e30,1,1,1,10,20,30,40\n",
       {1e-30, 1e30, 1, 1, 1},
       {10, 20, 30, 40}},
      // Sizes that no step reaches may be anything finite.
      {"unreachable sizes are not checked",
       "-1,2,1e300,4,0,0,10,10,1000000\n",
       {-1, 2, 1e300, 4, 0},
       {0, 10, 10, 1000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<StepSchedule> read = ReadStepSchedule(Crlf(c.file));
    ASSERT_TRUE(read) << read.error().Text();
    Model model;
    // SetStepSchedule fills the 1-based model tables, which is why the 0-based expected arrays are
    // read at k - 1.
    SetStepSchedule(model, *read);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(model.StepSize[k], c.sizes[k - 1]) << k;
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(model.StepBound[k], c.bounds[k - 1]) << k;
  }
}

// A size that is not positive, or lies outside 1E-30 to 1E+30 days, is refused only when
// StepsUsingSize gives it some steps, and the message quotes that range. Values beyond the double
// range and bounds beyond int32 are refused outright.
TEST(StepSchedule, RejectsASizeThatAStepWouldUse) {
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  // With bounds 50, 20, 60, 70, size 2 gets no steps and size 3 starts after 50. With bound 4 at
  // 999999, size 5 covers only step 1000000. The value 1e-320 is quoted as the double it reads to,
  // 9.99988867182683E-321.
  const Case cases[] = {
      {"first size zero", "0\n1\n1\n1\n1\n10\n20\n30\n40\n",
       "timin.dat, line 1: step size 1 (0) is not a positive number, but steps 1 to 10 would "
       "use it"},
      {"third size negative", "1\n1\n-.5\n1\n1\n10\n20\n30\n40\n",
       "timin.dat, line 3: step size 3 (-.5) is not a positive number, but steps 21 to 30 would "
       "use it"},
      // Bound 2 below bound 1: size 3 starts after the larger of the two.
      {"a lower bound does not hide a later size", "1\n1\n0\n1\n1\n50\n20\n60\n70\n",
       "timin.dat, line 3: step size 3 (0) is not a positive number, but steps 51 to 60 would "
       "use it"},
      {"the last size for the very last step", "1\n1\n1\n1\n0\n10\n20\n30\n999999\n",
       "timin.dat, line 5: step size 5 (0) is not a positive number, but steps 1000000 to "
       "1000000 would use it"},
      // Within the float range, but a run over a million such steps could
      // overflow to infinity (found by reasoning about the fuzzed model
      // runs; the shortest steps turn an amount into an inflow rate by
      // dividing by the step length).
      {"a size above the longest step", "1\n1.1e30\n1\n1\n1\n10\n20\n30\n40\n",
       "timin.dat, line 2: step size 2 (1.1E+30) is out of range (the limits are 1E-30 and "
       "1E+30 days), but steps 11 to 20 would use it"},
      {"a size below the shortest step", "1\n1\n1\n1\n1e-320\n10\n20\n30\n40\n",
       "timin.dat, line 5: step size 5 (9.99988867182683E-321) is out of range (the limits are "
       "1E-30 and 1E+30 days), but steps 41 to 1000000 would use it"},
      {"a size beyond the float range", "1\n1e999\n1\n1\n1\n10\n20\n30\n40\n",
       "timin.dat, line 2: step size 2 is out of range (the limit is a magnitude of "
       "1.79769313486232E+308)"},
      {"a bound beyond the float range", "1\n1\n1\n1\n1\n10\n-1e999\n30\n40\n",
       "timin.dat, line 7: step bound 2 is out of range (the limit is a magnitude of "
       "1.79769313486232E+308)"},
      {"a bound beyond the 32-bit range", "1\n1\n1\n1\n1\n10\n20\n3E+9\n40\n",
       "timin.dat, line 8: step bound 3 (3000000000) is out of range (the limits are "
       "-2147483648 and 2147483647)"},
      // Entries that hold no number would shift every number after them.
      {"an empty entry between two commas", "0.1,0.2,,1,10\n10,20,30,40\n",
       "timin.dat, line 1: step size 3 is empty"},
      {"a comma at the end of a line", "0.1,0.2,0.5,1,10,\n10,20,30,40\n",
       "timin.dat, line 1: step bound 1 is empty"},
      {"an empty line", "0.1\n0.2\n\n0.5\n1\n10\n10\n20\n30\n40\n",
       "timin.dat, line 3: step size 3 is empty"},
      {"a word", "0.1,0.2,0.5,1,10\n10,twenty,30,40\n",
       "timin.dat, line 2: step bound 2 \"twenty\" is not a number"},
      {"nan", "0.1,nan,0.5,1,10,10,20,30,40\n",
       "timin.dat, line 1: step size 2 \"nan\" is not a number"},
      {"numbers separated by TABs", "0.01\t0.1\t1\t10\t100\n10\t20\t30\t40\n",
       "timin.dat, line 1: step size 1 \"0.010.1110100\" is not one number (commas, blanks and "
       "line ends separate the numbers, a TAB does not)"},
      {"a unit after a number", "0.01h,0.1,1,10,100\n10,20,30,40\n",
       "timin.dat, line 1: step size 1 \"0.01h\" is not one number (commas, blanks and line "
       "ends separate the numbers, a TAB does not)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reader itself applies these checks. An error here means no StepSchedule is ever
    // produced.
    Result<StepSchedule> read = ReadStepSchedule(Crlf(c.file));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Text(), c.message);
  }
}

// "0.1,0.2" gives two entries, so sizes 3 to 5 and all four bounds read as 0. Every step then
// falls to size 5, whose 0 is refused. The message has no line because the value comes from no
// line.
TEST(StepSchedule, RejectsAShortFileWhoseMissingSizeIsUsed) {
  // Two sizes only: sizes 3 to 5 and the bounds read as 0, and every step
  // would take size 5.
  Result<StepSchedule> read = ReadStepSchedule(Crlf("0.1,0.2\n"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().Text(),
            "timin.dat: step size 5 is missing (read as 0), but steps 1 to 1000000 would use it");
}

// The cases follow one rule. Size k covers the steps after the largest of 0 and bounds 1 to k-1,
// up to bound k clipped to kMaxSteps, and size 5 runs to kMaxSteps. Nothing is returned when the
// range is empty. For example, bounds 20, 10 give size 2 nothing, since steps 21 to 10 is empty,
// and bounds -5, 3 give size 2 steps 1 to 3.
TEST(StepSchedule, StepsUsingSizeFollowsTheBoundsInOrder) {
  struct Case {
    std::array<int, 4> bounds;
    int k;
    std::optional<StepRange> steps;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 1, StepRange{1, 10}},
      {{10, 20, 30, 40}, 4, StepRange{31, 40}},
      {{10, 20, 30, 40}, 5, StepRange{41, kMaxSteps}},
      {{0, 0, 0, 0}, 1, std::nullopt},
      {{0, 0, 0, 0}, 5, StepRange{1, kMaxSteps}},
      {{20, 10, 30, 40}, 2, std::nullopt},  // every step up to 20 takes size 1
      {{20, 10, 30, 40}, 3, StepRange{21, 30}},
      {{-5, 3, 30, 40}, 2, StepRange{1, 3}},
      {{10, 20, 30, 2000000}, 4, StepRange{31, kMaxSteps}},
      {{10, 20, 30, 2000000}, 5, std::nullopt},
      {{2147483647, 0, 0, 0}, 1, StepRange{1, kMaxSteps}},
      {{2147483647, 0, 0, 0}, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    // Value-initialised, then filled at 1 to 4 to match the 1-based StepBound that StepsUsingSize
    // reads.
    Table<int, kStepBounds> bounds{};
    for (int b = 1; b <= 4; ++b) bounds[b] = c.bounds[b - 1];
    std::optional<StepRange> steps = StepsUsingSize(bounds, c.k);
    SCOPED_TRACE(::testing::Message() << "bounds " << c.bounds[0] << " " << c.bounds[1] << " "
                                      << c.bounds[2] << " " << c.bounds[3] << ", size " << c.k);
    // has_value is compared first, so the dereferences below only run when both sides hold a
    // range.
    ASSERT_EQ(steps.has_value(), c.steps.has_value());
    if (steps) {
      EXPECT_EQ(steps->first, c.steps->first);
      EXPECT_EQ(steps->last, c.steps->last);
    }
  }
}

}  // namespace
}  // namespace zarnel
