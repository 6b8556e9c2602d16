// Code page 437: the character every byte of the program's texts stands for.
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

// The Unicode character of a code-page-437 byte; the control bytes show as
// their code-page-437 symbols (0x01 is a smiling face, 0x1A an arrow).
char32_t Cp437ToUnicode(unsigned char byte);

// UTF-8 text of a code-page-437 byte string.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 bytes of one Unicode character.
std::string Utf8(char32_t c);

}  // namespace zarnel
