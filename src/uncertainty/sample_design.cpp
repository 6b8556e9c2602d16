/*
 * Computes the unit-hypercube point of each parameter set of a run, one set at a time. The
 * constructor does the work that many sets share: for the Latin hypercube it shuffles each
 * dimension's strata over the whole run and keeps only the slice's rows, and for Sobol it builds
 * the engine once and draws one 64-bit shift per dimension. Point then builds a set's coordinates
 * from the set's own stream, the kept strata or a copy of the Sobol engine. It changes no state,
 * so any order of calls and any thread gives the same points.
 */
#include "uncertainty/sample_design.h"

#include <boost/random/sobol.hpp>
#include <numeric>

#include "uncertainty/random_streams.h"

namespace zarnel {

namespace {

// This is the same mapping as UnitInterval, applied to bits already drawn: the top 53 bits k give
// (k + 1/2) / 2^53, so an all-zero input gives 2^-54, not 0.
double UnitOfBits(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1p-53; }

}  // namespace

// The Sobol sequence's direction numbers and the shift of each dimension.
struct SampleDesign::Sobol {
  explicit Sobol(int dimensions) : engine(static_cast<std::size_t>(dimensions)) {}
  boost::random::sobol_engine<std::uint64_t, 64> engine;
  std::vector<std::uint64_t> shift;
};

unsigned SobolDimensionLimit() { return boost::random::detail::qrng_tables::sobol::max_dimension; }

std::string_view MethodName(SampleMethod method) {
  switch (method) {
    case SampleMethod::LatinHypercube:
      return "lhs";
    case SampleMethod::Sobol:
      return "sobol";
    case SampleMethod::Random:
      return "random";
  }
  return "";
}

bool MethodOfName(std::string_view name, SampleMethod& method) {
  for (SampleMethod m : {SampleMethod::LatinHypercube, SampleMethod::Sobol, SampleMethod::Random}) {
    if (MethodName(m) == name) {
      method = m;
      return true;
    }
  }
  return false;
}

SampleDesign::SampleDesign(SampleMethod method, std::uint64_t sets, std::uint64_t seed,
                           int dimensions, std::uint64_t first, std::uint64_t last)
    : method_(method), sets_(sets), seed_(seed), dimensions_(dimensions), first_(first) {
  if (method == SampleMethod::LatinHypercube) {
    const std::size_t width = static_cast<std::size_t>(dimensions);
    // Only the slice's rows are kept, (last - first) x dimensions, but the shuffle still runs over
    // all `sets` so that every slice sees the same permutation.
    strata_.assign(static_cast<std::size_t>(last - first) * width, 0);
    std::vector<std::uint64_t> order(sets);
    for (int j = 0; j < dimensions; ++j) {
      // The whole run's permutation, of which the slice keeps its part.
      std::iota(order.begin(), order.end(), std::uint64_t{0});
      std::mt19937_64 stream = RandomStream(seed, StreamPurpose::HypercubeOrder, j);
      // Fisher-Yates from the top: position k - 1 swaps with a uniform position in [0, k), and the
      // loop stops at k = 2 because position 0 has no choice left. For example, with sets = 3, k =
      // 3 picks from {0, 1, 2} and k = 2 picks from {0, 1}.
      for (std::uint64_t k = sets; k > 1; --k) {
        std::swap(order[k - 1], order[Below(stream, k)]);
      }
      for (std::uint64_t i = first; i < last; ++i)
        strata_[(i - first) * width + static_cast<std::size_t>(j)] = order[i];
    }
  } else if (method == SampleMethod::Sobol) {
    sobol_ = std::make_unique<Sobol>(dimensions);
    std::mt19937_64 stream = RandomStream(seed, StreamPurpose::SobolShift, 0);
    // One stream gives every dimension's shift, drawn in dimension order, so shift[j] depends only
    // on seed and j; all sets share these shifts.
    for (int j = 0; j < dimensions; ++j) sobol_->shift.push_back(stream());
  }
}

SampleDesign::~SampleDesign() = default;

void SampleDesign::Point(std::uint64_t index, std::span<double> point) const {
  const std::size_t width = static_cast<std::size_t>(dimensions_);
  switch (method_) {
    case SampleMethod::Random: {
      std::mt19937_64 stream = RandomStream(seed_, StreamPurpose::SetPoint, index);
      for (std::size_t j = 0; j < width; ++j) point[j] = UnitInterval(stream);
      return;
    }
    case SampleMethod::LatinHypercube: {
      std::mt19937_64 stream = RandomStream(seed_, StreamPurpose::SetPoint, index);
      const std::uint64_t* strata = &strata_[(index - first_) * width];
      const double n = static_cast<double>(sets_);
      for (std::size_t j = 0; j < width; ++j) {
        // Inside the stratum: below its upper end even after rounding.
        const double u = (static_cast<double>(strata[j]) + UnitInterval(stream)) / n;
        point[j] = u < 1 ? u : std::nextafter(1.0, 0.0);
      }
      return;
    }
    case SampleMethod::Sobol: {
      // Boost's engine seeded with k gives the Gray-code point k + 1 first;
      // point 0 is the origin.
      std::vector<std::uint64_t> bits(width, 0);
      if (index > 0) {
        // A copy per call keeps Point const and lets several threads call it at once; seeding the
        // copy with index - 1 goes straight to the wanted point.
        boost::random::sobol_engine<std::uint64_t, 64> engine = sobol_->engine;
        engine.seed(index - 1);
        engine.generate(bits.begin(), bits.end());
      }
      // For index 0 the bits are all zero, so the point is the shift itself.
      for (std::size_t j = 0; j < width; ++j) point[j] = UnitOfBits(bits[j] ^ sobol_->shift[j]);
      return;
    }
  }
}

}  // namespace zarnel
