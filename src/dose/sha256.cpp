/*
 * Hashes the whole byte string in a single Nettle SHA-256 update and spells the 32-byte digest in
 * hexadecimal, two digits per byte.
 */
#include "dose/sha256.h"

#include <nettle/sha2.h>

#include <array>
#include <cstdint>

namespace zarnel {

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    // The high nibble comes first, so byte 0x3a is written "3a".
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace zarnel
