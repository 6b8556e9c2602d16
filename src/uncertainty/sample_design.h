// Where the parameter sets of a run lie in the unit hypercube: point i of
// a run of N sets with a seed, computed alone, so that any slice of the
// sets (a thread's, a shard's) gets the same points as the whole run.
//
// - Random: each coordinate from the set's own stream (seed, set).
// - Latin hypercube: in each dimension j the N strata [k/N, (k+1)/N) are
//   given to the sets by a random permutation pi_j of 0..N-1 (a
//   Fisher-Yates shuffle on the stream (seed, j)), and set i lies at
//   (pi_j(i) + v) / N with v from the set's own stream.
// - Sobol: point i of the Sobol sequence (Boost.Random's direction numbers,
//   the origin as point 0, in Gray-code order), each coordinate's 64 bits
//   XORed with a random shift drawn once from the stream of (seed) (a
//   random digital shift: the points keep their net structure and never
//   touch 0 or 1).
// Coordinates are (k + 1/2) / 2^53 for a whole k: strictly inside (0, 1).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnel {

enum class SampleMethod { LatinHypercube, Sobol, Random };

// The most dimensions the Sobol points have (Boost.Random's table).
unsigned SobolDimensionLimit();

// "lhs", "sobol", "random".
std::string_view MethodName(SampleMethod method);
// The method of a name as MethodName gives it; false for another name.
bool MethodOfName(std::string_view name, SampleMethod& method);

class SampleDesign {
 public:
  // The design of a run of `sets` points in `dimensions` dimensions, ready
  // to give the points of the sets [first, last).
  SampleDesign(SampleMethod method, std::uint64_t sets, std::uint64_t seed, int dimensions,
               std::uint64_t first, std::uint64_t last);
  ~SampleDesign();
  SampleDesign(const SampleDesign&) = delete;
  SampleDesign& operator=(const SampleDesign&) = delete;

  // The point of set `index` (first <= index < last) into `point`
  // (`dimensions` numbers). Safe to call from several threads at once.
  void Point(std::uint64_t index, std::span<double> point) const;

  int Dimensions() const { return dimensions_; }

 private:
  struct Sobol;
  SampleMethod method_;
  std::uint64_t sets_;
  std::uint64_t seed_;
  int dimensions_;
  std::uint64_t first_;
  // Latin hypercube: pi_j(i) for the slice, (i - first) x dimensions.
  std::vector<std::uint64_t> strata_;
  std::unique_ptr<Sobol> sobol_;
};

}  // namespace zarnel
