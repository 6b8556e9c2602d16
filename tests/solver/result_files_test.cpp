/*
 * Checks the exact text the result-file helpers produce: output paths, log lines, the table of the
 * three result files, the column-header lines and the fixed-width number rows. Each test calls the
 * helpers directly with literal inputs and compares whole strings, so any change in spacing,
 * wording or number format fails here. Only the header test builds a Model, filling Nsource and
 * SourceList by hand.
 */
#include "solver/result_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/solver_harness.h"

namespace zarnel {
namespace {

TEST(ResultFiles, PathsAndTitleLines) {
  EXPECT_EQ(ResultPath("MODEL1", ".log"), "output\\MODEL1.log");
  // Trailing blanks of the model name are dropped before the extension; the log's title line also
  // upper-cases the name.
  EXPECT_EQ(ResultPath("MODEL1   ", ".act"), "output\\MODEL1.act");
  EXPECT_EQ(ResultPath(" MODEL1 ", ".ext"), "output\\ MODEL1.ext");  // leading blank kept
  EXPECT_EQ(LogFirstLine("MODEL1  "), "Activities written to file: MODEL1.ACT");
  EXPECT_EQ(LogFirstLine("Abc"), "Activities written to file: ABC.ACT");

  ASSERT_EQ(kResultFiles.size(), 3u);
  EXPECT_EQ(kResultFiles[0].channel, 2);
  EXPECT_EQ(kResultFiles[0].extension, ".act");
  EXPECT_EQ(kResultFiles[0].title, "Fractional Activity as function of time(d)");
  EXPECT_EQ(kResultFiles[1].channel, 3);
  EXPECT_EQ(kResultFiles[1].extension, ".u50");
  EXPECT_EQ(kResultFiles[1].title, "Nuclear transformation per Bq intakeas as function of time(d)");
  EXPECT_EQ(kResultFiles[2].channel, 4);
  EXPECT_EQ(kResultFiles[2].extension, ".ext");
  EXPECT_EQ(kResultFiles[2].title, "Urinary and Fecal Excretion rates (/d) as function of time(d)");
}

TEST(ResultFiles, LogLines) {
  EXPECT_EQ(LogFirstLine("m1 "), "Activities written to file: M1.ACT");
  EXPECT_EQ(TransferCountLine(0), "Total number of transfers = 0 ");
  EXPECT_EQ(CompletedLine(1000001), "Calculations completed 1000001 time.");
  EXPECT_EQ(CompletedLine(7), "Calculations completed 7 time.");
  EXPECT_EQ(ReportedLine(171), "Data reporte for 171 times.");
  // Whole values keep a trailing point and fractions round to two places: 1234.5678 gives 1234.57
  // and 0.004 gives 0.
  EXPECT_EQ(TimingLine(15), "Computational time (100s) = 15. ms.");
  EXPECT_EQ(TimingLine(1234.5678), "Computational time (100s) = 1234.57 ms.");
  EXPECT_EQ(TimingLine(0.004), "Computational time (100s) = 0. ms.");
  EXPECT_EQ(MillisecondsText(12.5), "12.5");
}

TEST(ResultFiles, HeaderLinesFillNamesToTenCharacters) {
  Model model;
  model.Nsource = 4;
  model.SourceList[1] = "liv";           // 3 characters: 7 fill blanks
  model.SourceList[2] = "abcdefghij";    // 10 characters: none
  model.SourceList[3] = "abcdefghijkl";  // 12 characters: widens the field
  model.SourceList[4] = "urine";
  // Each name becomes a blank plus the name padded to ten characters, between a Time(d) field and
  // a Total field.
  EXPECT_EQ(ActHeaderLine(model),
            " Time(d)   "
            " liv       "
            " abcdefghij"
            " abcdefghijkl"
            " urine     "
            "Total  ");
  // With a second argument of 1 the last source, urine, gets no column and no Total field follows.
  EXPECT_EQ(U50HeaderLine(model, 1),
            " Time(d)   "
            " liv       "
            " abcdefghij"
            " abcdefghijkl");
  EXPECT_EQ(kExtHeaderLine, "  Time(d)   E_u(t)     E_f(t)     R_lng(t)   R_tb(t)");
}

TEST(ResultFiles, RowsPutEveryNumberThroughItsMask) {
  const std::vector<double> three = {0.5, 1234.5, -0.00098765};
  const std::string act = ActRow(1, three, 0.25);
  // A minus sign takes the place of the field's leading blank, so the fields stay 11 characters
  // wide.
  EXPECT_EQ(act, " 1.00E+00 5.0000E-01 1.2345E+03-9.8765E-04 2.5000E-01");
  // The time field is 9 characters, and the total and each value take 11: 9 + 11 + 33 = 53.
  EXPECT_EQ(act.size(), 20u + 11u * 3u);
  EXPECT_EQ(U50Row(0, std::vector<double>{0, 0}), " 0.00E+00 0.0000E+00 0.0000E+00");
  EXPECT_EQ(U50Row(2.5, {}), " 2.50E+00");
  const std::string ext = ExtRow(365, 1.2e-3, 0, 6.02214076E+23, 1);
  EXPECT_EQ(ext, " 3.65E+02 1.2000E-03 0.0000E+00 6.0221E+23 1.0000E+00");
  EXPECT_EQ(ext.size(), 53u);
  // A three-digit exponent widens its field and shifts the rest of the row.
  EXPECT_EQ(ExtRow(1, 1.23456E-120, 0, 0, 0),
            " 1.00E+00 1.2346E-120 0.0000E+00 0.0000E+00 0.0000E+00");
}

}  // namespace
}  // namespace zarnel
