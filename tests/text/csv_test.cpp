/*
 * Checks that CsvField quotes a field only when it holds a comma, a quote, a CR or an LF, and
 * doubles any quotes inside it. Also checks that CsvNumber gives the shortest text that from_chars
 * reads back to the same double.
 */
#include "text/csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zarnel {
namespace {

TEST(Csv, QuotesAFieldOnlyWhenItNeedsIt) {
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"A:Total", "A:Total"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"blank inside", "blank inside"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(Csv, WritesTheShortestTextThatReadsBackToTheSameNumber) {
  EXPECT_EQ(CsvNumber(0), "0");
  EXPECT_EQ(CsvNumber(0.1), "0.1");
  EXPECT_EQ(CsvNumber(1e-5), "1e-05");
  EXPECT_EQ(CsvNumber(1500), "1500");
  EXPECT_EQ(CsvNumber(std::numeric_limits<double>::infinity()), "inf");
  // The fixed seed gives the same 10000 bit patterns on every run. Patterns that form infinities
  // or NaNs are skipped, because only finite values are checked for a round trip.
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    double x;
    const std::uint64_t bits = random();
    static_assert(sizeof x == sizeof bits);
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = CsvNumber(x);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, x) << text;
  }
}

}  // namespace
}  // namespace zarnel
