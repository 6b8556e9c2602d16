#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace zarnel {

namespace {

// Number of significant digits every conversion from a number starts from.
constexpr int kFormDigits = 18;
// Significant digits that NumberText shows at most.
constexpr int kTextDigits = 15;
// Mantissa digits that TextToNumber takes into account; later digits only
// move the point.
constexpr int kReadDigits = 18;
// Largest exponent that TextToNumber reads; larger ones are capped.
constexpr int kMaxReadExponent = 9999;

// A finite value as sign, 18 significant digits and point position:
// |x| = 0.d1 d2 ... d18 × 10^P. Zero has all digits '0', P = 1 and a
// positive sign (also negative zero).
struct DecimalForm {
  bool negative = false;
  char digits[kFormDigits];  // '0' ... '9'
  int P = 1;

  bool IsZero() const { return digits[0] == '0'; }
  // Digit at 0-based position i of the string, '0' beyond its end.
  char Digit(int i) const { return i >= 0 && i < kFormDigits ? digits[i] : '0'; }
};

// The exact binary value of x rounded to 18 significant digits, ties to even.
// x must be finite.
DecimalForm DecimalFormOf(double x) {
  DecimalForm form;
  if (x == 0) {
    for (char& d : form.digits) d = '0';
    return form;
  }
  form.negative = std::signbit(x);
  // "d.ddddddddddddddddde+XXX": the standard library's shortest-free
  // scientific form is exact and rounds ties to even.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x),
                                    std::chars_format::scientific, kFormDigits - 1);
  form.digits[0] = buffer[0];
  for (int i = 1; i < kFormDigits; ++i) form.digits[i] = buffer[i + 1];
  const char* p = buffer + kFormDigits + 1;  // at 'e'
  ++p;
  const bool negative_exponent = *p == '-';
  ++p;
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  form.P = (negative_exponent ? -exponent : exponent) + 1;
  return form;
}

// Adds one unit in digit n (1-based n, so position n - 1) after digits n ...
// 18 have been cleared; a carry out of the first digit gives 1 followed by
// zeros and raises P. With n = 0 the result is 10^P written as "1", P + 1.
void RaiseUnit(DecimalForm& form, int n) {
  int i = n - 1;
  while (i >= 0 && form.digits[i] == '9') {
    form.digits[i] = '0';
    --i;
  }
  if (i < 0) {
    form.digits[0] = '1';
    ++form.P;
  } else {
    ++form.digits[i];
  }
}

void ClearFrom(DecimalForm& form, int first) {
  for (int i = first; i < kFormDigits; ++i) form.digits[i] = '0';
}

void MakeZero(DecimalForm& form) {
  ClearFrom(form, 0);
  form.P = 1;
}

// Rounds to n significant digits, nearest, exact halves to the even
// neighbour, deciding on the 18-digit string. n may be 0 or negative when the
// value lies below the unit that is kept (rounding to whole numbers of a
// fraction): n = 0 compares the whole value with one half of 10^P.
void RoundNearest(DecimalForm& form, int n) {
  if (n >= kFormDigits || form.IsZero()) return;
  if (n < 0) {
    MakeZero(form);
    return;
  }
  const char first = form.digits[n];
  bool up = first > '5';
  if (first == '5') {
    bool above_half = false;
    for (int i = n + 1; i < kFormDigits; ++i) above_half = above_half || form.digits[i] != '0';
    // On an exact half the kept part goes to its even neighbour; with no
    // kept digit that neighbour is 0.
    up = above_half || (n > 0 && (form.digits[n - 1] - '0') % 2 == 1);
  }
  ClearFrom(form, n);
  if (up) {
    RaiseUnit(form, n);
  } else if (n == 0) {
    MakeZero(form);
  }
}

// Rounds to 15 significant digits where the 16th digit alone decides: 0-4
// keep, 6-9 raise, 5 raises only when the 15th digit is odd.
void RoundSixteenth(DecimalForm& form) {
  if (form.IsZero()) return;
  const char decider = form.digits[kTextDigits];
  const bool up =
      decider > '5' || (decider == '5' && (form.digits[kTextDigits - 1] - '0') % 2 == 1);
  ClearFrom(form, kTextDigits);
  if (up) RaiseUnit(form, kTextDigits);
}

// The digits of the whole part of a rounded form, "0" when it is zero.
void AppendWholePart(std::string& text, const DecimalForm& form) {
  if (form.IsZero() || form.P <= 0) {
    text += '0';
    return;
  }
  for (int i = 0; i < form.P; ++i) text += form.Digit(i);
}

// Appends |value| in decimal with at least `width` digits (leading zeros).
void AppendUnsigned(std::string& text, int value, int width) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
  for (int pad = width - static_cast<int>(result.ptr - buffer); pad > 0; --pad) text += '0';
  text.append(buffer, result.ptr);
}

// The parts of a mask: I "#" before the point, an optional point with F "#"
// after it, and an exponent of `carets` "^" (0: none).
struct Mask {
  int I = 0;
  bool point = false;
  int F = 0;
  int carets = 0;

  int Width() const { return I + (point ? 1 + F : 0) + carets; }
};

Mask ParseMask(std::string_view text) {
  Mask mask;
  std::size_t i = 0;
  while (i < text.size() && text[i] == '#') ++mask.I, ++i;
  if (i < text.size() && text[i] == '.') {
    mask.point = true;
    ++i;
    while (i < text.size() && text[i] == '#') ++mask.F, ++i;
  }
  while (i < text.size() && text[i] == '^') ++mask.carets, ++i;
  if (mask.carets < 3) mask.carets = 0;  // fewer than three "^" make no exponent
  if (mask.I < 1) mask.I = 1;
  return mask;
}

// Text of an infinity or NaN, which the program never formats itself.
std::string NonFiniteText(double x, bool sign_position) {
  std::string text;
  if (std::isnan(x)) {
    text = sign_position ? " NaN" : "NaN";
  } else {
    text = std::signbit(x) ? "-Inf" : (sign_position ? " Inf" : "Inf");
  }
  return text;
}

void PadLeft(std::string& text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
}

// "##.##^^^^" style: sign position, I - 1 mantissa digits, the point, F
// digits, "E", exponent sign and at least `carets` - 2 exponent digits.
std::string ExponentField(const Mask& mask, double x) {
  DecimalForm form = DecimalFormOf(x);
  const int whole_digits = mask.I - 1;
  const int kept = whole_digits + mask.F;
  RoundNearest(form, kept < 1 ? 1 : kept);
  const int exponent = form.IsZero() ? 0 : form.P - whole_digits;

  std::string text;
  text.reserve(mask.Width() + 2);
  text += form.negative ? '-' : ' ';
  for (int i = 0; i < whole_digits; ++i) text += form.Digit(i);
  if (mask.point) text += '.';
  for (int i = 0; i < mask.F; ++i) text += form.Digit(whole_digits + i);
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  AppendUnsigned(text, exponent, mask.carets - 2);
  return text;
}

// "##" and "####" style: the value rounded to a whole number (or to F
// fraction digits when the mask has a point), right-justified in the field.
std::string PlainField(const Mask& mask, double x) {
  DecimalForm form = DecimalFormOf(x);
  std::string text;
  text.reserve(mask.Width() + 4);
  if (form.negative) text += '-';
  if (!mask.point && !form.IsZero() && form.P <= 0) {
    // Below 1: a first fraction digit of 5 or more makes 1, so 0.5 gives 1.
    text += form.P == 0 && form.digits[0] >= '5' ? '1' : '0';
  } else {
    RoundNearest(form, form.P + mask.F);
    AppendWholePart(text, form);
    if (mask.point) {
      text += '.';
      for (int i = 0; i < mask.F; ++i) text += form.Digit(form.P + i);
    }
  }
  PadLeft(text, mask.Width());
  return text;
}

}  // namespace

std::string FormatField(std::string_view mask_text, double x) {
  const Mask mask = ParseMask(mask_text);
  if (!std::isfinite(x)) {
    std::string text = NonFiniteText(x, true);
    PadLeft(text, mask.Width());
    return text;
  }
  return mask.carets > 0 ? ExponentField(mask, x) : PlainField(mask, x);
}

std::string FormatCompact(std::string_view mask_text, double x) {
  const Mask mask = ParseMask(mask_text);
  if (!std::isfinite(x)) return NonFiniteText(x, false);
  DecimalForm form = DecimalFormOf(x);
  RoundNearest(form, form.P + mask.F);

  std::string text;
  if (!mask.point) {
    if (form.negative && !form.IsZero()) text += '-';
    AppendWholePart(text, form);
    return text;
  }
  // With a point the sign stays even when the value rounds to zero ("-0.").
  if (form.negative) text += '-';
  AppendWholePart(text, form);
  text += '.';
  int fraction = mask.F;
  while (fraction > 0 && form.Digit(form.P + fraction - 1) == '0') --fraction;
  for (int i = 0; i < fraction; ++i) text += form.Digit(form.P + i);
  return text;
}

std::string NumberText(double x) {
  if (!std::isfinite(x)) return NonFiniteText(x, true);
  if (x == 0) return " 0";
  DecimalForm form = DecimalFormOf(x);
  RoundSixteenth(form);
  int k = kTextDigits;
  while (k > 1 && form.digits[k - 1] == '0') --k;
  const int P = form.P;

  std::string text;
  text.reserve(24);
  text += form.negative ? '-' : ' ';
  if (P >= k && P <= kTextDigits) {
    // Whole number: digits, then zeros up to the point.
    text.append(form.digits, k);
    text.append(P - k, '0');
  } else if (P < k && k - P <= kTextDigits) {
    // Fraction: no zero before the point.
    if (P > 0) {
      text.append(form.digits, P);
      text += '.';
      text.append(form.digits + P, k - P);
    } else {
      text += '.';
      text.append(-P, '0');
      text.append(form.digits, k);
    }
  } else {
    text += form.digits[0];
    if (k > 1) {
      text += '.';
      text.append(form.digits + 1, k - 1);
    }
    text += 'E';
    text += P - 1 < 0 ? '-' : '+';
    AppendUnsigned(text, P - 1, 1);
  }
  return text;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Value of c as a digit in `base` (2, 8 or 16), or -1.
int BaseDigit(char c, int base) {
  int value = -1;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < base ? value : -1;
}

// The base of the number after "&" ("H" 16, "O" or no letter 8, "B" 2), the
// bits of one of its digits and where its digits begin.
struct BasedForm {
  int base = 8;
  int bits_per_digit = 3;
  std::size_t first_digit = 0;
};
BasedForm BasedFormOf(std::string_view text) {
  BasedForm form;
  if (text.empty()) return form;
  switch (text[0]) {
    case 'H':
    case 'h':
      return {16, 4, 1};
    case 'O':
    case 'o':
      return {8, 3, 1};
    case 'B':
    case 'b':
      return {2, 1, 1};
    default:
      return form;
  }
}

// The whole number after "&": "&H1F" hexadecimal, "&O17" or "&17" octal,
// "&B101" binary; 0 when no digit follows. Rounded to the nearest double.
double ReadBasedNumber(std::string_view text) {
  const BasedForm form = BasedFormOf(text);
  const int base = form.base;
  const int bits_per_digit = form.bits_per_digit;
  std::size_t i = form.first_digit;
  // The first 64 significant bits; later bits raise the binary exponent and
  // are kept as one sticky bit so that the final conversion rounds once.
  std::uint64_t top = 0;
  int dropped_bits = 0;
  bool sticky = false;
  for (; i < text.size(); ++i) {
    const int digit = BaseDigit(text[i], base);
    if (digit < 0) break;
    for (int b = bits_per_digit - 1; b >= 0; --b) {
      const unsigned bit = (static_cast<unsigned>(digit) >> b) & 1u;
      if (dropped_bits == 0 && (top >> 63) == 0) {
        top = (top << 1) | bit;
      } else {
        ++dropped_bits;
        sticky = sticky || bit != 0;
      }
    }
  }
  return std::ldexp(static_cast<double>(top | (sticky ? 1u : 0u)), dropped_bits);
}

// Length of what ReadBasedNumber reads after "&" (the base letter and the
// digits); 0 when no digit follows.
std::size_t BasedNumberLength(std::string_view text) {
  const BasedForm form = BasedFormOf(text);
  std::size_t i = form.first_digit;
  while (i < text.size() && BaseDigit(text[i], form.base) >= 0) ++i;
  return i > form.first_digit ? i : 0;
}

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

}  // namespace

std::size_t NumberLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') {
    const std::size_t based = BasedNumberLength(text.substr(i + 1));
    return based > 0 ? i + 1 + based : 0;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any_digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      any_digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return 0;
  if (i < text.size() && IsExponentLetter(text[i])) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  return i;
}

double TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return ReadBasedNumber(text.substr(i + 1));

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Mantissa: its first 18 significant digits, and the power of ten that the
  // point and the digits beyond those 18 contribute.
  char digits[kReadDigits + 32];
  int significant = 0;
  std::int64_t shift = 0;
  bool any_digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      any_digit = true;
      if (significant == 0 && c == '0') {
        if (point) --shift;
      } else if (significant < kReadDigits) {
        digits[significant++] = c;
        if (point) --shift;
      } else if (!point) {
        ++shift;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  const double signed_zero = negative ? -0.0 : 0.0;
  if (!any_digit) return signed_zero;

  int exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      ++i;
    }
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > kMaxReadExponent) exponent = kMaxReadExponent;
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (significant == 0) return signed_zero;

  // value = digits × 10^power; its order of magnitude decides the ranges
  // beyond a double before the exact conversion is asked.
  const std::int64_t power = shift + exponent;
  const std::int64_t order = significant + power;  // value < 10^order
  const double huge = negative ? -HUGE_VAL : HUGE_VAL;
  if (order > 400) return huge;
  if (order < -400) return signed_zero;

  char* end = digits + significant;
  *end++ = 'e';
  end = std::to_chars(end, digits + sizeof digits, power).ptr;
  double value = 0;
  const auto result = std::from_chars(digits, end, value);
  if (result.ec == std::errc::result_out_of_range) return order > 0 ? huge : signed_zero;
  return negative ? -value : value;
}

}  // namespace zarnel
