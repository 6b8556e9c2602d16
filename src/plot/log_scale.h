// The arithmetic of the logarithmic chart axes: base-10 logarithms with a
// 64-bit significand, the three ways of turning them into whole numbers, the
// decade labels and exact powers of ten.
#pragma once

#include <string>

namespace zarnel {

// Base-10 logarithm of x with a 64-bit significand (x87 extended precision),
// so that a stored limit a little above a power of ten keeps that excess;
// 0 when x is not positive (or not a number).
long double LogTen(long double x);

// Bound of the whole numbers below; far beyond any coordinate or exponent
// of a finite 64-bit float, and small enough that adding a few stays in int.
inline constexpr int kIntegerLimit = 1000000000;

// N(z): the nearest integer, ties to the even one. Saturates at
// +-kIntegerLimit; NaN gives 0.
int Nearest(long double z);
// F(z): the integer part, truncated toward zero (saturating as Nearest).
int Truncate(long double z);
// C(z): the smallest integer not below z (saturating as Nearest).
int Ceiling(long double z);

// The nearest 64-bit float to 10^k.
double PowerOfTen(int k);

// The axis label of a grid value whose logarithm is `log`: "10^" and
// N(log) in decimal, e.g. "10^-2", "10^0", "10^4".
std::string DecadeLabel(long double log);

}  // namespace zarnel
