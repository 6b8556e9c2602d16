#include "uncertainty/random_streams.h"

namespace zarnel {

std::mt19937_64 RandomStream(std::uint64_t seed, StreamPurpose purpose, std::uint64_t index) {
  // seed_seq takes 32-bit words.
  std::seed_seq words{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(purpose), static_cast<std::uint32_t>(index),
                      static_cast<std::uint32_t>(index >> 32)};
  return std::mt19937_64(words);
}

double UnitInterval(std::mt19937_64& stream) {
  const std::uint64_t bits = stream() >> 11;
  return (static_cast<double>(bits) + 0.5) * 0x1p-53;
}

std::uint64_t Below(std::mt19937_64& stream, std::uint64_t n) {
  // 2^64 mod n: draws below it would make the low results more likely.
  const std::uint64_t threshold = (0 - n) % n;
  for (;;) {
    const std::uint64_t x = stream();
    if (x >= threshold) return x % n;
  }
}

}  // namespace zarnel
