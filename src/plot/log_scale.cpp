#include "plot/log_scale.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zarnel {

namespace {

// An integral long double to int, clamped to +-kIntegerLimit.
int ClampToInt(long double z) {
  if (std::isnan(z)) return 0;
  if (z >= kIntegerLimit) return kIntegerLimit;
  if (z <= -kIntegerLimit) return -kIntegerLimit;
  return static_cast<int>(z);
}

}  // namespace

long double LogTen(long double x) {
  if (!(x > 0)) return 0;
  // Whole powers of ten give their exponent exactly: the library's log10l
  // comes out a unit in the last place high for some (1000, 1e6), which
  // would lift the ceiling of the logarithm to the next decade. 10^27 is
  // the largest power that a 64-bit significand holds exactly.
  long double power = 1;
  for (int k = 0; k <= 27; ++k, power *= 10) {
    if (x == power) return k;
    if (x < power) break;
  }
  return std::log10(x);  // long double overload: log10l
}

int Nearest(long double z) {
  // nearbyint rounds in the current mode; the program never leaves
  // round-to-nearest-even.
  return ClampToInt(std::nearbyint(z));
}

int Truncate(long double z) { return ClampToInt(std::trunc(z)); }

int Ceiling(long double z) { return ClampToInt(std::ceil(z)); }

double PowerOfTen(int k) {
  // Decimal conversion rounds correctly, which a repeated product does not.
  const std::string text = "1e" + std::to_string(k);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range: from_chars leaves value untouched and reports the error.
  if (value == 0 && k > 0) value = HUGE_VAL;
  return value;
}

std::string DecadeLabel(long double log) { return "10^" + std::to_string(Nearest(log)); }

}  // namespace zarnel
