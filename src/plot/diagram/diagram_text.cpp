/*
 * Turns numbers into the text of diagram labels and picks a diagram format from a file name's
 * extension. DiagramNumber formats with printf's %g and then shortens any exponent; HalfTimeText
 * builds on it for ln 2 / rate.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/diagram/model_diagram.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

constexpr double kLn2 = 0.69314718055994530942;

}  // namespace

std::optional<DiagramFormat> DiagramFormatOf(std::string_view path) {
  if (HasExtension(path, ".svg")) return DiagramFormat::Svg;
  if (HasExtension(path, ".png")) return DiagramFormat::Png;
  if (HasExtension(path, ".dot")) return DiagramFormat::Dot;
  return std::nullopt;
}

std::string DiagramNumber(double x, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  std::string s = text;
  // %g already drops trailing zeros, so only its exponent form needs rewriting.
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  // "7.721e-05" -> "7.721e-5", "1.5e+08" -> "1.5e8"
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  // The sign is taken off, then leading zeros go while one digit remains: "-05" gives "5" with a
  // minus, "+08" gives "8".
  const bool negative = exponent[0] == '-';
  exponent.erase(0, 1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

std::string HalfTimeText(double rate) {
  // Zero, negative, NaN and infinite rates all give "".
  if (!(rate > 0) || !std::isfinite(rate)) return "";
  const double days = kLn2 / rate;
  // Seven digits hold every whole number below a million, so these never turn exponential; e.g.
  // rate 0.005 gives 138.63 days, shown as "139".
  if (days >= 100 && days < 1e6) return DiagramNumber(std::round(days), 7);
  return DiagramNumber(days, 3);
}
}  // namespace zarnel
