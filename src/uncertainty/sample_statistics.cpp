/*
 * Reduces the outputs of a whole run to percentile bands, and writes bands and sets as CSV.
 * BandsOf splits the results into blocks of adjacent columns, gathers each result's values over
 * every set and hands them to BandOf. BandOf takes a compensated mean and selects only the order
 * statistics that the type-7 percentiles need. Each result is written to its own slot of the bands
 * vector, so threads never share an output.
 */
#include "uncertainty/sample_statistics.h"

#include <algorithm>
#include <cmath>

#include "text/csv.h"

namespace zarnel {

namespace {

// Sum of `values` in their order with Neumaier's compensation.
double CompensatedSum(std::span<const double> values) {
  double sum = 0, compensation = 0;
  for (double x : values) {
    const double t = sum + x;
    // The low-order part lost in sum + x is recovered from whichever operand is larger in
    // magnitude, kept apart and added once at the end.
    compensation += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  return sum + compensation;
}

}  // namespace

double SortedQuantile(std::span<const double> sorted, double p) {
  // For example, with 5 values and p = 0.3: h = 1.2, j = 1, g = 0.2, and the result is x[1] + 0.2
  // (x[2] - x[1]); p = 1 gives h = 4, g = 0 and so x[4].
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const double j = std::floor(h);
  const auto lower = static_cast<std::size_t>(j);
  const double g = h - j;
  if (g == 0 || lower + 1 >= sorted.size()) return sorted[std::min(lower, sorted.size() - 1)];
  return sorted[lower] + g * (sorted[lower + 1] - sorted[lower]);
}

Band BandOf(std::vector<double>& values) {
  Band band;
  const std::size_t n = values.size();
  band.mean = CompensatedSum(values) / static_cast<double>(n);
  // The order statistics that type 7 needs, selected instead of sorted:
  // for ascending p every later one lies at or above the one before, so
  // each selection works on what is left above it.
  std::size_t from = 0;
  for (std::size_t q = 0; q < kBandProbabilities.size(); ++q) {
    const double h = static_cast<double>(n - 1) * kBandProbabilities[q];
    const double j = std::floor(h);
    const auto lower = static_cast<std::size_t>(j);
    const double g = h - j;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(lower);
    std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(from), at, values.end());
    double x = *at;
    // x[j+1] is the smallest value above position lower, which nth_element leaves unordered there,
    // so min_element finds it without a second selection.
    if (g != 0 && lower + 1 < n) x += g * (*std::min_element(at + 1, values.end()) - x);
    band.percentiles[q] = x;
    from = lower;
  }
  const double low = band.percentiles.front(), high = band.percentiles.back();
  // A P2.5 at or below zero gives 0, which BandsCsv writes as an empty field.
  band.uncertainty_factor = low > 0 ? std::sqrt(high / low) : 0;
  return band;
}

Result<SampleBands> BandsOf(const SampleSlice& whole, int threads) {
  // Type-7 percentiles need every set's value, so a single shard is refused.
  if (!whole.Whole()) {
    return InputProblem("", 0,
                        "shard " + std::to_string(whole.shard) + "/" +
                            std::to_string(whole.shards) +
                            " holds only part of the run; merge the parts first");
  }
  SampleBands result;
  result.title = whole.run.title;
  result.times_d = whole.run.times_d;
  result.columns = whole.run.columns;
  const std::size_t width = whole.Width();
  const std::size_t n = static_cast<std::size_t>(whole.Sets());
  result.bands.resize(width);
  // Results in blocks of adjacent ones, so that each set's row is read a
  // cache line at a time; each result on its own, so the same numbers
  // whatever thread takes it.
  constexpr std::size_t kBlock = 16;
  // For example, width 40 gives 3 blocks, of 16, 16 and 8 results.
  const std::size_t blocks = (width + kBlock - 1) / kBlock;
  Status done = ForEachSet(
      blocks, threads,
      [&](std::uint64_t b) -> Status {
        const std::size_t first = static_cast<std::size_t>(b) * kBlock;
        const std::size_t count = std::min(kBlock, width - first);
        // The values are copied into one vector per result, because BandOf reorders its input and
        // `whole` is const.
        std::vector<std::vector<double>> values(count, std::vector<double>(n));
        for (std::size_t i = 0; i < n; ++i) {
          const double* row = whole.outputs.data() + i * width + first;
          for (std::size_t k = 0; k < count; ++k) values[k][i] = row[k];
        }
        // Each result goes to its own slot, so blocks running on different threads never write the
        // same element.
        for (std::size_t k = 0; k < count; ++k) result.bands[first + k] = BandOf(values[k]);
        return {};
      },
      nullptr);
  if (!done) return done.error();
  return result;
}

std::string BandsCsv(const SampleBands& bands) {
  std::string text = "time_d,column,p2.5,p5,p25,p50,p75,p95,p97.5,mean,uf\n";
  for (std::size_t t = 0; t < bands.times_d.size(); ++t) {
    const std::string time = CsvNumber(bands.times_d[t]);
    for (std::size_t c = 0; c < bands.columns.size(); ++c) {
      const Band& band = bands.At(t, c);
      text += time + "," + CsvField(bands.columns[c]);
      // Adding 0.0 turns -0.0 into 0.0, so a zero never prints with a minus sign.
      for (double p : band.percentiles) text += "," + CsvNumber(p + 0.0);
      text += "," + CsvNumber(band.mean + 0.0) + ",";
      if (band.uncertainty_factor > 0) text += CsvNumber(band.uncertainty_factor);
      text += "\n";
    }
  }
  return text;
}

std::string SamplesCsv(const SampleSlice& slice) {
  std::vector<std::string> fields = {"set", "time_d"};
  for (const std::string& name : slice.run.parameters) fields.push_back(CsvField(name));
  for (const std::string& name : slice.run.columns) fields.push_back(CsvField(name));
  std::string text = CsvRecord(fields);
  const std::size_t d = slice.run.parameters.size();
  const std::size_t columns = slice.run.columns.size();
  const std::size_t width = slice.Width();
  for (std::uint64_t k = 0; k < slice.Sets(); ++k) {
    std::string set = std::to_string(slice.first + k);
    // The parameter values are formatted once per set and repeated on each of its time rows.
    std::string values;
    for (std::size_t p = 0; p < d; ++p) values += "," + CsvNumber(slice.values[k * d + p]);
    for (std::size_t t = 0; t < slice.run.times_d.size(); ++t) {
      text += set + "," + CsvNumber(slice.run.times_d[t]) + values;
      // Outputs are laid out set by set, time by time, with the columns inside a time, so set k at
      // time t starts at k * width + t * columns.
      const double* row = &slice.outputs[k * width + t * columns];
      for (std::size_t c = 0; c < columns; ++c) text += "," + CsvNumber(row[c] + 0.0);
      text += "\n";
    }
  }
  return text;
}

}  // namespace zarnel
