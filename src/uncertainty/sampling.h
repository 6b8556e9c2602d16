// Uncertainty by sampling: N parameter sets drawn from the distributions of
// the model's [uncertainty] table, each solved exactly, and the chosen
// results of every set kept in set order. A run can be split into K shards
// (on threads, processes or machines): shard I of K takes the sets
// [floor(N (I-1) / K), floor(N I / K)), each set's numbers depend only on
// the run (model, N, seed, method) and the set's index, and the parts put
// together (sample_parts.h) are the whole run, bit for bit.
//
// The library's use, as the command line and the Python module make it:
//   SampleRequest request{.sets = 1000, .seed = 1};
//   Result<SampleSlice> whole = SampleSets(model, request, nullptr);
//   Result<SampleBands> bands = BandsOf(*whole, 0);        // sample_statistics.h
//   std::string csv = BandsCsv(*bands);
// and sharded: SampleSets with .shard = I, .shards = K for each I, each
// part as SamplePartBytes (sample_parts.h), then MergeSampleParts.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/chain_model.h"
#include "text/result.h"
#include "uncertainty/parallel_sets.h"
#include "uncertainty/sample_design.h"

namespace zarnel {

// Memory for the numbers of many sets: `bytes` (a multiple of
// kLargeBlock), aligned to it and given to the kernel as huge pages where
// it allows (Linux's transparent huge pages), so that the threads that
// first write it fault in a few large pages instead of many small ones.
// Null when there is no memory.
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* memory);

// An allocator that leaves new doubles uninitialised: the results of a run
// are written by the threads that solve the sets, so that the memory is
// touched first there and not cleared beforehand by one thread; blocks of
// kLargeBlock and more come from AllocateLarge.
template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}  // NOLINT: as std::allocator
  // The names below are those the standard's allocator interface requires.
  T* allocate(std::size_t n) {  // NOLINT(readability-identifier-naming)
    if (n > (std::numeric_limits<std::size_t>::max() - kLargeBlock) / sizeof(T))
      throw std::bad_alloc();
    if (n * sizeof(T) < kLargeBlock) return std::allocator<T>::allocate(n);
    void* memory = AllocateLarge((n * sizeof(T) + kLargeBlock - 1) / kLargeBlock * kLargeBlock);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t n) noexcept {  // NOLINT(readability-identifier-naming)
    if (n * sizeof(T) < kLargeBlock) return std::allocator<T>::deallocate(p, n);
    FreeLarge(p);
  }
  template <typename U>
  void construct(U* p) noexcept(  // NOLINT(readability-identifier-naming)
      std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {  // NOLINT(readability-identifier-naming)
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Numbers of many sets, in set order.
using SetNumbers = std::vector<double, DefaultInitAllocator<double>>;

// Most parameter sets of a run.
inline constexpr std::uint64_t kMaxSets = std::uint64_t{1} << 40;

// What to sample.
struct SampleRequest {
  std::uint64_t sets = 0;  // N, at least 1
  std::uint64_t seed = 1;
  SampleMethod method = SampleMethod::LatinHypercube;
  int shard = 1;   // I, 1..shards
  int shards = 1;  // K
  // Result columns to keep: full names, or group, compartment or quantity
  // names for every nuclide (set_solver.h SelectOutputs); none: all.
  std::vector<std::string> columns;
  int threads = 0;       // 0: every core
  std::string producer;  // the program and version that sample, e.g. "zarnel 1.0.0"
};

// What makes a run the run it is: parts of one run agree on all of it.
struct SampleRun {
  std::string producer;
  std::string model_digest;  // ModelDigest of the model
  std::string title;         // the model's title
  SampleMethod method = SampleMethod::LatinHypercube;
  std::uint64_t sets = 0;
  std::uint64_t seed = 0;
  std::vector<std::string> parameters;  // the uncertain parameters' names
  std::vector<std::string> columns;     // the result columns kept
  std::vector<double> times_d;          // the output times (days)
  bool operator==(const SampleRun&) const = default;
};

// The sets [first, last) of a run: the whole run when first = 0 and
// last = run.sets.
struct SampleSlice {
  SampleRun run;
  int shard = 1;
  int shards = 1;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  // Per set, in set order: the parameters' values (run.parameters.size()
  // each) and the results (run.times_d.size() x run.columns.size() each,
  // time by time, column by column within a time).
  SetNumbers values;
  SetNumbers outputs;

  std::uint64_t Sets() const { return last - first; }
  std::size_t Width() const { return run.times_d.size() * run.columns.size(); }
  bool Whole() const { return first == 0 && last == run.sets; }
};

// The sets [first, last) of shard `shard` (1..shards) of a run of `sets`.
std::pair<std::uint64_t, std::uint64_t> ShardRange(std::uint64_t sets, int shard, int shards);

// A SHA-256 (hex) of the model as the TOML writer gives it and of its
// uncertain parameters: the same for the same numbers, whatever the file's
// layout and comments.
std::string ModelDigest(const ChainModel& model);

// Draws and solves the sets of the request's shard. Refused: a model
// without uncertain parameters, N of 0 or above kMaxSets, a shard outside
// 1..K or K above N, a Sobol run with more parameters than the sequence
// has dimensions, columns that are not there, a set that cannot be solved
// (the error names it and its values), a sample too large for memory.
Result<SampleSlice> SampleSets(const ChainModel& model, const SampleRequest& request,
                               SetListener* listener);

}  // namespace zarnel
