/*
 * Draws and solves the parameter sets of one shard of a sampling run, and supplies the large-block
 * memory, shard split and model digest it relies on. SampleSets turns any std::bad_alloc into an
 * input problem. SampleSetsOrThrow checks the request, solves once at the central values to fix
 * the output columns and times, records the run and sizes the arrays for the shard. It then gives
 * each set to ForEachSet, which writes that set's point, taken from the design by its index in the
 * whole run, only to the set's own rows.
 */
#include "uncertainty/sampling.h"

#include <nettle/sha2.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>

#include "model/toml_model_writer.h"
#include "text/csv.h"
#include "uncertainty/distribution_draw.h"
#include "uncertainty/set_solver.h"

namespace zarnel {

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// "Blood->Cs_A = 0.31, intake[0].amount = 1.2" for a message.
std::string ValuesText(const ModelUncertainty& uncertainty, const std::vector<double>& values) {
  // Indexes the parameters by each value's position, so values must not be longer than
  // uncertainty.parameters.
  std::string text;
  for (std::size_t p = 0; p < values.size(); ++p) {
    text += (p ? ", " : "") + uncertainty.parameters[p].name + " = " + CsvNumber(values[p]);
  }
  return text;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  // std::aligned_alloc wants a size that is a multiple of the alignment, and DefaultInitAllocator
  // rounds its requests up to kLargeBlock for this.
  void* memory = std::aligned_alloc(kLargeBlock, bytes);
  if (memory != nullptr) madvise(memory, bytes, MADV_HUGEPAGE);  // advice only: may be refused
  return memory;
}

void FreeLarge(void* memory) { std::free(memory); }

std::pair<std::uint64_t, std::uint64_t> ShardRange(std::uint64_t sets, int shard, int shards) {
  // floor(N k / K) without overflow: N = q K + r.
  const auto k = static_cast<std::uint64_t>(shards);
  // Example: N = 10, K = 3 gives q = 3, r = 1 and start(0..3) = 0, 3, 6, 10, so the shards hold 3,
  // 3 and 4 sets.
  const std::uint64_t q = sets / k, r = sets % k;
  // Since r < k and i <= k, r i stays below k squared and cannot overflow; shards must be at least
  // 1 or the division fails.
  auto start = [&](std::uint64_t i) { return q * i + r * i / k; };
  return {start(static_cast<std::uint64_t>(shard - 1)), start(static_cast<std::uint64_t>(shard))};
}

std::string ModelDigest(const ChainModel& model) {
  // Both texts are written out from the parsed model, so the hash follows the numbers and not the
  // source file; the newline keeps the two parts apart.
  const std::string text = TomlModelText(model, {}) + "\n" + UncertaintyText(model.uncertainty);
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

namespace {

Result<SampleSlice> SampleSetsOrThrow(const ChainModel& model, const SampleRequest& request,
                                      SetListener* listener) {
  const ModelUncertainty& uncertainty = model.uncertainty;
  if (uncertainty.Empty()) {
    return InputProblem("", 0, "the model has no [uncertainty] table: nothing varies");
  }
  if (request.sets < 1 || request.sets > kMaxSets) {
    return InputProblem("", 0,
                        "the number of sets must be 1 to " + std::to_string(kMaxSets) + ", not " +
                            std::to_string(request.sets));
  }
  if (request.shards < 1 || request.shard < 1 || request.shard > request.shards) {
    return InputProblem("", 0,
                        "shard " + std::to_string(request.shard) + "/" +
                            std::to_string(request.shards) +
                            " does not exist (I/K with 1 <= I <= K)");
  }
  // With K <= N, consecutive bounds floor(N i / K) differ by at least 1, so no shard is empty.
  if (static_cast<std::uint64_t>(request.shards) > request.sets) {
    return InputProblem("", 0,
                        std::to_string(request.shards) + " shards for " +
                            std::to_string(request.sets) + " sets: every shard needs a set");
  }
  const int dimensions = static_cast<int>(uncertainty.parameters.size());
  if (request.method == SampleMethod::Sobol &&
      static_cast<unsigned>(dimensions) > SobolDimensionLimit()) {
    return InputProblem("", 0,
                        "the Sobol sequence has " + std::to_string(SobolDimensionLimit()) +
                            " dimensions, the model " + std::to_string(dimensions) +
                            " uncertain parameters");
  }

  // The central solution names the columns and times and shows that the
  // model solves at all.
  std::vector<double> central;
  for (const UncertainParameter& p : uncertainty.parameters) central.push_back(p.central);
  // This is solved before anything is allocated, so a failure here, or a column name that matches
  // nothing, ends the run early.
  Result<ChainTable> base = SolveParameterSet(model, central);
  if (!base) return base.error();
  Result<OutputGrid> grid = SelectOutputs(*base, request.columns);
  if (!grid) return grid.error();

  SampleSlice slice;
  slice.run.producer = request.producer;
  slice.run.model_digest = ModelDigest(model);
  slice.run.title = model.title;
  slice.run.method = request.method;
  slice.run.sets = request.sets;
  slice.run.seed = request.seed;
  for (const UncertainParameter& p : uncertainty.parameters) slice.run.parameters.push_back(p.name);
  slice.run.columns = grid->names;
  slice.run.times_d = grid->times_d;
  slice.shard = request.shard;
  slice.shards = request.shards;
  std::tie(slice.first, slice.last) = ShardRange(request.sets, request.shard, request.shards);

  const std::size_t width = grid->Size();
  const std::uint64_t count = slice.Sets();
  // This is computed in double only for the message: 10^6 sets of 100 outputs and 5 parameters
  // need 8.4e8 bytes, shown as round(8.4) / 10 = 0.8 GB.
  const auto bytes = static_cast<double>(count) * static_cast<double>(width + dimensions) * 8;
  try {
    // SetNumbers leaves these doubles uninitialised, so every set must write its full rows before
    // the slice is used.
    slice.values.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(dimensions));
    slice.outputs.resize(static_cast<std::size_t>(count) * width);
  } catch (const std::bad_alloc&) {
    return InputProblem("", 0,
                        "the results of " + std::to_string(count) + " sets need " +
                            CsvNumber(std::round(bytes / 1e8) / 10) +
                            " GB of memory, more than there is; keep fewer columns, or split "
                            "the run into shards");
  }

  // It is built with the whole run's N and seed, so a set's point depends on its index in the run
  // and not on the shard.
  const SampleDesign design(request.method, request.sets, request.seed, dimensions, slice.first,
                            slice.last);
  Status solved = ForEachSet(
      count, request.threads,
      [&](std::uint64_t k) -> Status {
        // k counts within the shard, while index is the set's number in the whole run and is used
        // for the point and in messages.
        const std::uint64_t index = slice.first + k;
        std::vector<double> point(static_cast<std::size_t>(dimensions));
        design.Point(index, point);
        std::vector<double> values(point.size());
        for (std::size_t p = 0; p < point.size(); ++p)
          values[p] = DrawValue(uncertainty.parameters[p].distribution, point[p]);
        Result<ChainTable> table = SolveParameterSet(model, values);
        // A failed set returns before writing its rows; its error is returned at the end and the
        // slice is dropped.
        if (!table) {
          return InputProblem("", 0,
                              "parameter set " + std::to_string(index) + " (" +
                                  ValuesText(uncertainty, values) +
                                  "): cannot solve the model: " + table.error().message);
        }
        std::copy(values.begin(), values.end(),
                  slice.values.begin() + static_cast<std::ptrdiff_t>(k * dimensions));
        TakeOutputs(
            *table, *grid,
            std::span<double>(slice.outputs).subspan(static_cast<std::size_t>(k) * width, width));
        return {};
      },
      listener);
  if (!solved) return solved.error();
  return slice;
}

}  // namespace

Result<SampleSlice> SampleSets(const ChainModel& model, const SampleRequest& request,
                               SetListener* listener) {
  // A std::bad_alloc escaping anywhere in the run, including the design's construction, becomes an
  // input problem here.
  try {
    return SampleSetsOrThrow(model, request, listener);
  } catch (const std::bad_alloc&) {
    // The design of a large run (a Latin hypercube's permutations) or the
    // results themselves.
    return InputProblem("", 0,
                        "a run of " + std::to_string(request.sets) +
                            " sets needs more memory than there is; keep fewer columns, or split "
                            "the run into shards");
  }
}

}  // namespace zarnel
