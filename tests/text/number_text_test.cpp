#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace zarnel {
namespace {

struct FieldCase {
  double x;
  const char* mask;
  const char* text;
};

// The texts of the result masks, blanks included, written out by hand: a
// sign position, one digit before the point, the rounded fraction and a
// signed two-digit exponent ("##.####^^^^": 1/3 is " 3.3333E-01"). Every
// value goes through both exponent masks.
TEST(FormatField, ExponentMasksGiveTheTextsOfTheResultFiles) {
  struct Case {
    double x;
    const char* short_text;  // "##.##^^^^"
    const char* long_text;   // "##.####^^^^"
  };
  const Case cases[] = {
      {0, " 0.00E+00", " 0.0000E+00"},
      {1, " 1.00E+00", " 1.0000E+00"},
      {-1, "-1.00E+00", "-1.0000E+00"},
      {0.5, " 5.00E-01", " 5.0000E-01"},
      {1234.5, " 1.23E+03", " 1.2345E+03"},
      {-1234.5, "-1.23E+03", "-1.2345E+03"},
      {0.000123456, " 1.23E-04", " 1.2346E-04"},
      {-0.00098765, "-9.88E-04", "-9.8765E-04"},
      {9.996, " 1.00E+01", " 9.9960E+00"},
      {-9.99999, "-1.00E+01", "-1.0000E+01"},
      {1.125, " 1.12E+00", " 1.1250E+00"},  // exact half, 2 is even
      {1.375, " 1.38E+00", " 1.3750E+00"},  // exact half, 7 is odd
      {1E-10, " 1.00E-10", " 1.0000E-10"},
      {6.02214076E+23, " 6.02E+23", " 6.0221E+23"},
      {1E+100, " 1.00E+100", " 1.0000E+100"},
      {1.23456E-120, " 1.23E-120", " 1.2346E-120"},
      // Carries out of the first digit move the exponent.
      {99.95, " 1.00E+02", " 9.9950E+01"},
      {9.999E-100, " 1.00E-99", " 9.9990E-100"},
      {9.996E+99, " 1.00E+100", " 9.9960E+99"},
      {-0.0, " 0.00E+00", " 0.0000E+00"},
      // Extremes of the double range: largest and smallest subnormal.
      {1.7976931348623157E+308, " 1.80E+308", " 1.7977E+308"},
      {4.9406564584124654E-324, " 4.94E-324", " 4.9407E-324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FormatField("##.##^^^^", c.x), c.short_text);
    EXPECT_EQ(FormatField("##.####^^^^", c.x), c.long_text);
  }
}

TEST(FormatField, WholeNumberMasksRightJustifyAndNeverCut) {
  const FieldCase cases[] = {
      {0, "##", " 0"},
      {0, "####", "   0"},
      {5, "##", " 5"},
      {5, "####", "   5"},
      {12, "##", "12"},
      {12, "####", "  12"},
      {70, "##", "70"},
      {70, "####", "  70"},
      {100, "##", "100"},
      {100, "####", " 100"},
      {12345, "##", "12345"},
      {12345, "####", "12345"},
      {-5, "##", "-5"},
      {-5, "####", "  -5"},
      {-12, "##", "-12"},
      {-12, "####", " -12"},
      {1.5, "##", " 2"},
      {1.5, "####", "   2"},
      {2.5, "##", " 2"},
      {2.5, "####", "   2"},
      {99.5, "##", "100"},
      {99.5, "####", " 100"},
      {123, "##", "123"},
      // Below 1 a first fraction digit of 5 or more gives 1, a half included.
      {0.5, "##", " 1"},
      {0.49999, "##", " 0"},
      {0.05, "##", " 0"},
      {-0.5, "####", "  -1"},
      // A negative value that rounds to zero keeps its sign; -0 has none.
      {-0.4, "##", "-0"},
      {-0.0, "##", " 0"},
      // Digits beyond the 18th are zeros: 2^64 = 18446744073709551616.
      {18446744073709551616.0, "####", "18446744073709551600"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + std::to_string(c.x));
    EXPECT_EQ(FormatField(c.mask, c.x), c.text);
  }
}

// Texts written out by hand: the value rounded to the mask's places, ties
// to even where the double is an exact half, without leading blanks.
TEST(FormatCompact, TextsWorkedOutByHand) {
  struct Case {
    double x;
    const char* whole;  // "######" and "####"
    const char* fixed;  // "#####.##"
  };
  const Case cases[] = {
      {0, "0", "0."},
      {12, "12", "12."},
      {1234567, "1234567", "1234567."},
      {-5, "-5", "-5."},
      {0.5, "0", "0.5"},  // exact half, 0 is even
      {3.5, "4", "3.5"},
      {12.345, "12", "12.35"},  // 12.3450000000000006 lies above the half
      {46.875, "47", "46.88"},  // exact halves
      {0.125, "0", "0.12"},
      {1234.5678, "1235", "1234.57"},
      {99999.999, "100000", "100000."},
      {15, "15", "15."},
      {12.5, "12", "12.5"},
      {0.004, "0", "0."},
      {-0.5, "0", "-0.5"},
      {-0.004, "0", "-0."},
      {-0.0, "0", "0."},
      {0.6, "1", "0.6"},
      {0.05, "0", "0.05"},
      {0.005, "0", "0.01"},  // 0.00500000000000000010 lies above the half
      {18446744073709551616.0, "18446744073709551600", "18446744073709551600."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FormatCompact("######", c.x), c.whole);
    EXPECT_EQ(FormatCompact("####", c.x), c.whole);
    EXPECT_EQ(FormatCompact("#####.##", c.x), c.fixed);
  }
}

// Texts written out by hand: a leading blank for a positive number, up to
// 15 significant digits, no 0 before the point.
TEST(NumberText, TextsWorkedOutByHand) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0"},
      {-0.0, " 0"},
      {70, " 70"},
      {-1, "-1"},
      {0.5, " .5"},
      {0.05, " .05"},
      {123.456, " 123.456"},
      {-123.456, "-123.456"},
      {1.0 / 3.0, " .333333333333333"},
      {2.0 / 3.0, " .666666666666667"},
      {0.6931471, " .6931471"},
      {0.1 + 0.2, " .3"},
      {123456789012345, " 123456789012345"},
      {1E+15, " 1E+15"},
      {1234567890123456, " 1.23456789012346E+15"},
      {1E-15, " .000000000000001"},
      {1.5E-15, " 1.5E-15"},
      {6.02214076E+23, " 6.02214076E+23"},
      {100, " 100"},
      {0.001234, " .001234"},
      {4.9406564584124654E-324, " 4.94065645841246E-324"},
      {99999999999999.9, " 99999999999999.9"},
      {999999999999999.9, " 1E+15"},  // the carry makes 16 integer digits
      // The 16th digit alone decides: 5 followed by 07 keeps an even 15th.
      {3.44517893011586507, " 3.44517893011586"},
      {-2.5E-300, "-2.5E-300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(NumberText(c.x), c.text);
  }
}

TEST(NumberConversions, NonFiniteValuesGiveShortMarkers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(FormatField("##.##^^^^", inf), "      Inf");
  EXPECT_EQ(FormatField("##.####^^^^", -inf), "       -Inf");
  EXPECT_EQ(FormatField("####", nan), " NaN");
  EXPECT_EQ(FormatCompact("######", -inf), "-Inf");
  EXPECT_EQ(FormatCompact("#####.##", nan), "NaN");
  EXPECT_EQ(NumberText(inf), " Inf");
  EXPECT_EQ(NumberText(nan), " NaN");
}

TEST(TextToNumber, ReadsTheNumberAtTheStartOfAText) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {" 7.0E-02", 0.07},
      {"1.0D+00", 1},
      {"\t12", 12},
      {"\n \t12", 12},
      {"+-3", 0},
      {"00012", 12},
      {"3.7 days", 3.7},
      {"12abc", 12},
      {"1,5", 1},
      {"1 5", 1},
      {"1.2.3", 1.2},
      {"1e", 1},
      {"1e+", 1},
      {"2.5d-3", 2.5E-3},
      {"-4.5e2", -450},
      {"+.5", 0.5},
      {"5.", 5},
      {".000123456", 0.000123456},
      {"", 0},
      {"E5", 0},
      {".", 0},
      {"-", 0},
      {"\r5", 0},  // a CR is not skipped
      {"0.000e7", 0},
      // Only the first 18 significant digits count.
      {"12345678901234567890", 1.23456789012345678E+19},
      {"0.000123456789012345678999", 1.23456789012345678E-4},
      // Halfway between 1 and the next double is 1.00000000000000011102...;
      // the text lies above it, its first 18 digits 1.00000000000000011 below.
      {"1.000000000000000112", 1.0},
      {"1.00000000000000011102230246251566", 1.0},
      // Other bases.
      {"&H10", 16},
      {"&h1fz", 31},
      {"&O17", 15},
      {"&17", 15},
      {"&B101", 5},
      {"&8", 0},
      {"&H", 0},
      {"&HFFFFFFFFFFFFFFFFF", 295147905179352825856.0},  // 16^17 - 1, rounded
      // Extremes of the double range.
      {"1.7976931348623157e308", 1.7976931348623157E+308},
      {"4.9406564584124654E-324", 4.9406564584124654E-324},
      {"1e-400", 0},
      {"2.4703282292062327e-324", 0},  // just below half the smallest subnormal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToNumber(c.text), c.value);
  }
}

TEST(NumberLength, CountsWhatTextToNumberReadsAndZeroWithoutADigit) {
  struct Case {
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {"0.8318", 6},
      {"0,8318", 1},  // the comma ends the number
      {" 7.0E-02 x", 8},
      {"\t12", 3},
      {"3.7 days", 3},
      {"12abc", 2},
      {"1.2.3", 3},
      {"1e", 2},
      {"1e+", 3},
      {"-4.5e2,", 6},
      {"+.5", 3},
      {"5.", 2},
      {"&H1fz", 4},
      {"&17", 3},
      // No digit: not a number at all.
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"nan", 0},
      {"inf", 0},
      {"-inf", 0},
      {"+-3", 0},
      {"-", 0},
      {".", 0},
      {"E5", 0},
      {"&H", 0},
      {"&8", 0},
      {"\r5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view text = c.text;
    EXPECT_EQ(NumberLength(text), c.length);
    // The characters counted hold the whole number.
    if (c.length > 0) {
      EXPECT_EQ(TextToNumber(text.substr(0, c.length)), TextToNumber(text));
    }
  }
}

TEST(TextToNumber, SignOfZeroAndOutOfRangeValues) {
  EXPECT_TRUE(std::signbit(TextToNumber("- 5")));  // 0 with a negative sign
  EXPECT_EQ(TextToNumber("- 5"), 0);
  EXPECT_TRUE(std::signbit(TextToNumber("-1e-999")));
  EXPECT_EQ(TextToNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("1e99999999999999999999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextToNumber("1e-99999999999999999999"), 0);
}

TEST(TextToNumber, ExponentIsCappedAtFourDigits) {
  // 10001 zeros after the point, then 1: the value is 1E-10002 × 10^e. With
  // e = 10005 capped to 9999 the result is 1E-3, not 1E+3.
  const std::string text = "0." + std::string(10001, '0') + "1E10005";
  EXPECT_EQ(TextToNumber(text), 1E-3);
  // Digits beyond the 18th only move the point: 1 followed by 10000 digits.
  const std::string wide = "1" + std::string(10000, '7') + "E-9999";
  EXPECT_EQ(TextToNumber(wide), 17.7777777777777777);
}

// The 18-digit form from glibc's correctly rounded "%.17e" as an integer
// mantissa (0 or 18 digits) and point position P, |x| = mantissa × 10^(P - 18).
struct Reference {
  bool negative = false;
  std::uint64_t mantissa = 0;
  int P = 1;
};

Reference ReferenceForm(double x) {
  Reference ref;
  if (x == 0) return ref;
  ref.negative = std::signbit(x);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(x));
  char* end = nullptr;
  ref.mantissa = std::strtoull(buffer, &end, 10) * 100000000000000000ull;  // first digit
  ref.mantissa += std::strtoull(end + 1, &end, 10);                        // 17 after "."
  ref.P = static_cast<int>(std::strtol(end + 1, nullptr, 10)) + 1;
  return ref;
}

std::uint64_t Pow10(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// mantissa with its last `drop` digits rounded away (nearest, ties to even);
// drop > 18 leaves 0 since mantissa < 10^18 is below half a unit.
std::uint64_t DropNearest(std::uint64_t mantissa, int drop) {
  if (drop <= 0) return mantissa * Pow10(-drop);
  if (drop > 18) return 0;
  const std::uint64_t unit = Pow10(drop);
  std::uint64_t q = mantissa / unit;
  const std::uint64_t r = mantissa % unit;
  if (2 * r > unit || (2 * r == unit && q % 2 == 1)) ++q;
  return q;
}

std::string ReferenceExponentField(double x, int digits) {
  const Reference ref = ReferenceForm(x);
  std::uint64_t q = DropNearest(ref.mantissa, 18 - digits);
  int e = ref.mantissa == 0 ? 0 : ref.P - 1;
  if (q == Pow10(digits)) {
    q /= 10;
    ++e;
  }
  const std::uint64_t unit = Pow10(digits - 1);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%c%llu.%0*lluE%c%02d", ref.negative ? '-' : ' ',
                static_cast<unsigned long long>(q / unit), digits - 1,
                static_cast<unsigned long long>(q % unit), e < 0 ? '-' : '+', std::abs(e));
  return buffer;
}

// x rounded to `fraction` fraction digits, as an integer count of
// 10^-fraction (|x| below 10^7).
std::uint64_t ReferenceFixed(const Reference& ref, int fraction) {
  return DropNearest(ref.mantissa, 18 - (ref.P + fraction));
}

std::string ReferenceCompactFixed(double x) {
  const Reference ref = ReferenceForm(x);
  const std::uint64_t q = ReferenceFixed(ref, 2);
  std::string text = (ref.negative ? "-" : "") + std::to_string(q / 100) + ".";
  if (q % 100 != 0) text += std::to_string(q % 100 / 10);
  if (q % 10 != 0) text += std::to_string(q % 10);
  return text;
}

std::string ReferenceCompactWhole(double x) {
  const Reference ref = ReferenceForm(x);
  const std::uint64_t q = ReferenceFixed(ref, 0);
  return (ref.negative && q != 0 ? "-" : "") + std::to_string(q);
}

std::string ReferenceNumberText(double x) {
  const Reference ref = ReferenceForm(x);
  if (ref.mantissa == 0) return " 0";
  std::uint64_t q = ref.mantissa / 1000;
  const std::uint64_t sixteenth = ref.mantissa / 100 % 10;
  if (sixteenth > 5 || (sixteenth == 5 && q % 2 == 1)) ++q;
  int P = ref.P;
  if (q == Pow10(15)) {
    q /= 10;
    ++P;
  }
  while (q % 10 == 0) q /= 10;
  const std::string digits = std::to_string(q);
  const int k = static_cast<int>(digits.size());
  std::string text = ref.negative ? "-" : " ";
  if (P >= k && P <= 15) {
    text += digits + std::string(P - k, '0');
  } else if (P < k && k - P <= 15) {
    text +=
        P > 0 ? digits.substr(0, P) + "." + digits.substr(P) : "." + std::string(-P, '0') + digits;
  } else {
    text += digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "E" +
            (P - 1 < 0 ? "-" : "+") + std::to_string(std::abs(P - 1));
  }
  return text;
}

// Random values compared with a second formulation: the 18 digits come from
// glibc's "%.17e" and are rounded with integer arithmetic; texts are read
// back against glibc's strtod, which is correctly rounded. Fixed seed.
TEST(NumberConversions, AgreeWithIndependentReferenceOnRandomValues) {
  std::mt19937_64 random(20240611);
  auto random_bits_double = [&] {
    for (;;) {
      const std::uint64_t bits = random();
      double x;
      std::memcpy(&x, &bits, sizeof x);
      if (std::isfinite(x)) return x;
    }
  };
  // Values of the size of result data, many of them exact halves at the
  // rounding positions of the compact and whole-number masks.
  auto random_moderate_double = [&] {
    const int kind = static_cast<int>(random() % 3);
    const double sign = random() % 2 ? -1.0 : 1.0;
    if (kind == 0) return sign * static_cast<double>(random() % 100000000) / 1024.0;
    if (kind == 1) return sign * static_cast<double>(random() % 100000) / 1000.0;
    return sign * std::ldexp(static_cast<double>(random() >> 11), -53) *
           std::pow(10.0, static_cast<double>(random() % 11) - 4.0);
  };

  constexpr int kRounds = 200000;
  int failures = 0;
  for (int i = 0; i < kRounds && failures < 10; ++i) {
    const double x = random_bits_double();
    const std::string expected[] = {ReferenceExponentField(x, 3), ReferenceExponentField(x, 5),
                                    ReferenceNumberText(x)};
    const std::string actual[] = {FormatField("##.##^^^^", x), FormatField("##.####^^^^", x),
                                  NumberText(x)};
    for (int j = 0; j < 3; ++j) {
      if (actual[j] != expected[j]) ++failures;
      EXPECT_EQ(actual[j], expected[j]) << "x = " << std::hexfloat << x;
    }
    // Reading back the 17-digit text gives the same double.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    if (TextToNumber(buffer) != x) ++failures;
    EXPECT_EQ(TextToNumber(buffer), x) << buffer;
  }
  for (int i = 0; i < kRounds && failures < 10; ++i) {
    const double x = random_moderate_double();
    const std::string expected[] = {ReferenceCompactWhole(x), ReferenceCompactFixed(x),
                                    ReferenceNumberText(x)};
    const std::string actual[] = {FormatCompact("######", x), FormatCompact("#####.##", x),
                                  NumberText(x)};
    for (int j = 0; j < 3; ++j) {
      if (actual[j] != expected[j]) ++failures;
      EXPECT_EQ(actual[j], expected[j]) << "x = " << std::hexfloat << x;
    }
  }
  // Texts of at most 17 significant digits with a random point, exponent,
  // letter, leading blanks and trailing text.
  const char letters[] = "EeDd";
  for (int i = 0; i < kRounds && failures < 10; ++i) {
    std::string text(random() % 3, random() % 2 ? ' ' : '\t');
    std::string plain;  // the same number as strtod reads it
    if (random() % 2) text += random() % 2 ? "-" : "+";
    const int digits = 1 + static_cast<int>(random() % 17);
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2) {
      text += letters[random() % 4];
      const int exponent = static_cast<int>(random() % 700) - 350;
      text += (exponent < 0 ? "-" : random() % 2 ? "+" : "") + std::to_string(std::abs(exponent));
    }
    plain = text;
    for (char& c : plain) {
      if (c == 'D' || c == 'd') c = 'e';
    }
    if (random() % 2) text += " days";
    const double expected = std::strtod(plain.c_str(), nullptr);
    if (TextToNumber(text) != expected) ++failures;
    EXPECT_EQ(TextToNumber(text), expected) << text;
  }
}

}  // namespace
}  // namespace zarnel
