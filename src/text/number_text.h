// Number text: how numbers become the exact texts of the screen, the run log
// and the result files, and how texts become numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarnel {

// Fixed-width mask field: "##.##^^^^", "##.####^^^^", "##" or "####".
// The text is exactly as wide as the mask, wider only when the value needs
// more room (a three-digit exponent, a whole number of more digits).
std::string FormatField(std::string_view mask, double x);

// Unpadded text through the masks "######", "####" or "#####.##".
std::string FormatCompact(std::string_view mask, double x);

// A number written without a mask: sign character ("-" or a blank), then up
// to 15 significant digits in positional or exponent form.
std::string NumberText(double x);

// The number at the start of a text; 0 when the text does not begin with one.
double TextToNumber(std::string_view text);

// How many characters of `text` TextToNumber reads as its number: the
// leading blanks, TABs and LFs, the sign, the digits with their point and
// the exponent ("&" and the digits of a based number). 0 when the text does
// not begin with a number, that is when no digit comes before the first
// character that ends it ("abc", "nan", "inf", "-", ".", "&H", "").
std::size_t NumberLength(std::string_view text);

}  // namespace zarnel
