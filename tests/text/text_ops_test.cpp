/*
 * Checks the free text functions through tables of inputs and expected results: letter case
 * conversion including the code-page-437 letters, blank trimming, substring, repetition and
 * padding, byte-wise comparison and extension matching. Each table row is checked on its own, and
 * its input goes into the failure message so a failing row can be found.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <string>

namespace zarnel {
namespace {

struct CaseCase {
  std::string in;
  std::string upper;
  std::string lower;
  std::string word;
};

TEST(TextOps, CaseConversions) {
  const CaseCase cases[] = {
      {"lli_cont", "LLI_CONT", "lli_cont", "Lli_Cont"},
      {"ln-th", "LN-TH", "ln-th", "Ln-Th"},
      {"MiXeD cAsE", "MIXED CASE", "mixed case", "Mixed Case"},
      {"a2b", "A2B", "a2b", "A2B"},  // a digit is not a letter
      {"", "", "", ""},
      {"123 _-", "123 _-", "123 _-", "123 _-"},
      // The seven code-page-437 pairs: small forms, then capital forms.
      {"\x87\x84\x94\x81\x82\xA4\x86", "\x80\x8E\x99\x9A\x90\xA5\x8F",
       "\x87\x84\x94\x81\x82\xA4\x86", "\x80\x84\x94\x81\x82\xA4\x86"},
      {"\x80\x8E\x99\x9A\x90\xA5\x8F", "\x80\x8E\x99\x9A\x90\xA5\x8F",
       "\x87\x84\x94\x81\x82\xA4\x86", "\x80\x84\x94\x81\x82\xA4\x86"},
      // Code-page-437 letters count as letters for word case; other high
      // bytes (0xE1, 0xFF) are kept and separate words.
      {"m\x81ller", "M\x9ALLER", "m\x81ller", "M\x81ller"},
      {"\x82t\xE1x\xFFy", "\x90T\xE1X\xFFY", "\x82t\xE1x\xFFy", "\x90t\xE1X\xFFY"},
  };
  // WordCase capitalises a letter that follows a non-letter and lowers the rest, so "ln-th"
  // becomes "Ln-Th", and because digits are not letters "a2b" becomes "A2B".
  for (const CaseCase& c : cases) {
    EXPECT_EQ(UpperCase(c.in), c.upper) << c.in;
    EXPECT_EQ(LowerCase(c.in), c.lower) << c.in;
    EXPECT_EQ(WordCase(c.in), c.word) << c.in;
  }
}

TEST(TextOps, TrimRemovesBlanksOnly) {
  const struct {
    std::string in, left, right;
  } cases[] = {
      {"  name  ", "name  ", "  name"},
      {"name\t", "name\t", "name\t"},  // a TAB stays
      {"\t name", "\t name", "\t name"},
      {"    ", "", ""},
      {"", "", ""},
      {"a b", "a b", "a b"},
  };
  for (const auto& c : cases) {
    // Only the space character counts as a blank; the quotes in the message make leading and
    // trailing blanks visible.
    EXPECT_EQ(TrimLeft(c.in), c.left) << '"' << c.in << '"';
    EXPECT_EQ(TrimRight(c.in), c.right) << '"' << c.in << '"';
  }
}

TEST(TextOps, MidRepeatPad) {
  // MidText takes a 1-based start and a length clipped to the text: from 5 with length 10 only
  // "ef" remains, and a start past the last byte or a zero length gives empty text.
  EXPECT_EQ(MidText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidText("abcdef", 5, 10), "ef");
  EXPECT_EQ(MidText("abcdef", 6, 1), "f");
  EXPECT_EQ(MidText("abcdef", 7, 1), "");
  EXPECT_EQ(MidText("abcdef", 2, 0), "");

  // RepeatChar repeats only the first character of its text, and a count of zero or below gives
  // empty text.
  EXPECT_EQ(RepeatChar(3, "-x"), "---");
  EXPECT_EQ(RepeatChar(0, "-"), "");
  EXPECT_EQ(RepeatChar(-2, "-"), "");

  // PadRight fills with blanks up to the width but never shortens a longer text.
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdef", 5), "abcdef");
  EXPECT_EQ(PadRight("ab", 0), "ab");
}

TEST(TextOps, CompareTextOrdersBytesUnsignedShorterFirst) {
  const struct {
    std::string a, b;
    int sign;
  } cases[] = {
      {"AB", "ABC", -1},
      {"ABC", "ABD", -1},
      {"Z", "a", -1},
      {"ABC", "ABC", 0},
      {"", "", 0},
      {"", "A", -1},
      {"MODEL_10", "MODEL_9", -1},  // byte order, not numeric order
      {"A-", "A0", -1},
      {"A_", "AZ", 1},                   // "-" before digits, "_" after letters
      {"\x80", "z", 1},                  // high bytes are unsigned
      {std::string("a\0b", 3), "a", 1},  // length counts, a NUL is a byte
  };
  for (const auto& c : cases) {
    const int r = CompareText(c.a, c.b);
    // Only the sign of CompareText is checked, so (r > 0) - (r < 0) maps any result to -1, 0 or 1;
    // swapping the arguments must flip that sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    const int back = CompareText(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(TextOps, HasExtensionIgnoresLetterCaseAndNeedsAName) {
  const struct {
    const char* path;
    bool has_png;
  } cases[] = {
      {"a.png", true},  {"out/A.PNG", true}, {"x.Png", true},      {".png", false},
      {"a.svg", false}, {"apng", false},     {"a.png.tmp", false},
  };
  // The extension matches only at the end, in any letter case, and needs at least one character
  // before the dot.
  for (const auto& c : cases) EXPECT_EQ(HasExtension(c.path, ".png"), c.has_png) << c.path;
}

}  // namespace
}  // namespace zarnel
