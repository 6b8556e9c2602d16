// SHA-256 digests of the tables a dose is computed from, so that a dose
// record names exactly which bytes it came from.
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace zarnel
