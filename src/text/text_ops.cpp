#include "text/text_ops.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zarnel {

namespace {

// The code-page-437 letters that have a case pair: small form, capital form.
constexpr std::array<std::array<unsigned char, 2>, 7> kCp437Pairs = {{
    {0x87, 0x80},  // c cedilla
    {0x84, 0x8E},  // a diaeresis
    {0x94, 0x99},  // o diaeresis
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0xA4, 0xA5},  // n tilde
    {0x86, 0x8F},  // a ring
}};

char UpperByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
  for (const auto& pair : kCp437Pairs) {
    if (b == pair[0]) return static_cast<char>(pair[1]);
  }
  return c;
}

char LowerByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b - 'A' + 'a');
  for (const auto& pair : kCp437Pairs) {
    if (b == pair[1]) return static_cast<char>(pair[0]);
  }
  return c;
}

// A letter has a different upper- or lower-case form.
bool IsLetter(char c) { return UpperByte(c) != c || LowerByte(c) != c; }

}  // namespace

std::string TrimLeft(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first));
}

std::string TrimRight(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(s.substr(0, last + 1));
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), UpperByte);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), LowerByte);
  return out;
}

std::string WordCase(std::string_view s) {
  std::string out(s);
  bool after_letter = false;
  for (char& c : out) {
    const bool letter = IsLetter(c);
    if (letter) c = after_letter ? LowerByte(c) : UpperByte(c);
    after_letter = letter;
  }
  return out;
}

std::string MidText(std::string_view s, int start, int n) {
  if (start < 1) start = 1;
  const auto from = static_cast<std::size_t>(start - 1);
  if (n <= 0 || from >= s.size()) return {};
  return std::string(s.substr(from, static_cast<std::size_t>(n)));
}

std::string RepeatChar(int n, std::string_view c) {
  if (n <= 0 || c.empty()) return {};
  return std::string(static_cast<std::size_t>(n), c.front());
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string PadRight(std::string_view s, int w) {
  std::string out(s);
  if (w > 0 && out.size() < static_cast<std::size_t>(w))
    out.resize(static_cast<std::size_t>(w), ' ');
  return out;
}

bool HasExtension(std::string_view path, std::string_view extension) {
  if (path.size() <= extension.size()) return false;
  const std::string_view end = path.substr(path.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = end[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != extension[i]) return false;
  }
  return true;
}

}  // namespace zarnel
