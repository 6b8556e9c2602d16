// Text operations on byte strings in code page 437. Positions count from 1.
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

std::string TrimLeft(std::string_view s);   // leading blanks (0x20 only) removed
std::string TrimRight(std::string_view s);  // trailing blanks (0x20 only) removed

// "a"-"z" and the code-page-437 small letters with an upper-case form
// (0x87 0x84 0x94 0x81 0x82 0xA4 0x86) to their capitals; other bytes kept.
std::string UpperCase(std::string_view s);
// The inverse mapping of UpperCase.
std::string LowerCase(std::string_view s);
// A letter first or after a non-letter in upper case, every other letter in
// lower case: "lli_cont" -> "Lli_Cont".
std::string WordCase(std::string_view s);

// At most n characters of s from position start; "" beyond the end.
std::string MidText(std::string_view s, int start, int n);
// n copies of the first character of c; "" when n <= 0.
std::string RepeatChar(int n, std::string_view c);
// Byte order (unsigned), a prefix before the longer text: <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);

// The text padded with blanks on the right to width w (unchanged when it has
// w characters or more).
std::string PadRight(std::string_view s, int w);

// Whether a file name ends in `extension` (given in lower case, with its
// dot) after at least one other character, letter case aside:
// "out/A.PNG" has ".png"; ".png" alone has none.
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace zarnel
