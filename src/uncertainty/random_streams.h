// Random numbers that depend only on what they are for: every stream is a
// 64-bit Mersenne Twister (std::mt19937_64) seeded through std::seed_seq
// with the run's seed, a purpose and an index (a parameter set, a
// dimension, a bootstrap resample). Both algorithms are fixed by the C++
// standard, and nothing else draws from a stream, so a set's numbers are
// the same on every thread, in every shard and on every machine.
#pragma once

#include <cstdint>
#include <random>

namespace zarnel {

// What a stream is for; part of its seed, so that streams never overlap.
enum class StreamPurpose : std::uint32_t {
  SetPoint = 1,          // the random part of one parameter set's point
  HypercubeOrder = 2,    // the order of the Latin hypercube's strata in one dimension
  SobolShift = 3,        // the digital shift of the Sobol points, all dimensions
  BootstrapResample = 4  // one bootstrap resample of the sets
};

// The stream for `purpose` and `index` of the run with `seed`.
std::mt19937_64 RandomStream(std::uint64_t seed, StreamPurpose purpose, std::uint64_t index);

// A number in (0, 1) from the next 53 bits of `stream`: (k + 1/2) / 2^53,
// never 0 or 1.
double UnitInterval(std::mt19937_64& stream);

// A whole number in [0, n) (n >= 1), every one equally likely (rejection of
// the top partial range; no library distribution, whose algorithm the
// standard leaves open).
std::uint64_t Below(std::mt19937_64& stream, std::uint64_t n);

}  // namespace zarnel
