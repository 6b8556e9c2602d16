// TextToNumber on any text, and the texts of the number it gives: every
// mask field and plain number text of a finite value is well formed and
// reads back as that value, to the digits it shows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_workdir.h"
#include "text/number_text.h"

namespace {

using zarnel::fuzz::Fail;

std::string Describe(double x, std::string_view text) {
  char value[64];
  std::snprintf(value, sizeof value, "%.17g", x);
  return std::string(value) + " -> \"" + std::string(text) + "\"";
}

// A field of an exponent mask: `width` characters, or one more for a
// three-digit exponent, made of a sign position, digits, ".", "E" and the
// exponent sign; read back within half a unit of its last digit.
void CheckExponentField(std::string_view mask, std::size_t width, int digits, double x) {
  const std::string text = zarnel::FormatField(mask, x);
  if (text.size() != width && text.size() != width + 1) Fail("field width", Describe(x, text));
  if (text.find_first_not_of(" -0123456789.E+") != std::string::npos)
    Fail("field character", Describe(x, text));
  const double back = zarnel::TextToNumber(text);
  // Relative to the first digit shown: half a unit in the last digit shown.
  const double tolerance = 0.5 * std::pow(10.0, 1 - digits) * 1.000001;
  // A value rounded up beyond the largest double reads back as infinity.
  if (std::isinf(back) && std::fabs(x) * (1 + tolerance) > std::numeric_limits<double>::max())
    return;
  if (!(std::fabs(back - x) <= tolerance * std::fabs(x) + 1e-300))
    Fail("field value", Describe(x, text));
}

void CheckNumberText(double x) {
  const std::string text = zarnel::NumberText(x);
  if (text.empty() || (text[0] != ' ' && text[0] != '-')) Fail("sign position", Describe(x, text));
  if (text.find_first_not_of(" -0123456789.E+") != std::string::npos)
    Fail("number text character", Describe(x, text));
  const double back = zarnel::TextToNumber(text);
  // Fifteen significant digits, rounded by the 16th digit alone (so up to
  // one unit of the 15th digit off), then the nearest double.
  if (std::isinf(back) && std::fabs(x) > 1.797693134862e308) return;  // rounded above the range
  if (!(std::fabs(back - x) <= 1.01e-14 * std::fabs(x) + std::numeric_limits<double>::denorm_min()))
    Fail("number text value", Describe(x, text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double x = zarnel::TextToNumber(text);
  if (std::isnan(x)) Fail("TextToNumber gave NaN", text);
  if (!std::isfinite(x)) return 0;  // beyond the range of a double: free

  CheckExponentField("##.##^^^^", 9, 3, x);
  CheckExponentField("##.####^^^^", 11, 5, x);
  CheckNumberText(x);
  // The whole-number masks write every digit; only their form is checked.
  for (std::string_view mask : {"##", "####"}) {
    const std::string field = zarnel::FormatField(mask, x);
    if (field.size() < mask.size()) Fail("whole-number field width", Describe(x, field));
  }
  for (std::string_view mask : {"######", "####", "#####.##"}) {
    const std::string compact = zarnel::FormatCompact(mask, x);
    if (compact.empty() || compact.find_first_not_of("-0123456789.") != std::string::npos)
      Fail("compact text", Describe(x, compact));
  }
  return 0;
}
