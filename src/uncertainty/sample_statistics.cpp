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
    compensation += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  return sum + compensation;
}

}  // namespace

double SortedQuantile(std::span<const double> sorted, double p) {
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const double j = std::floor(h);
  const auto lower = static_cast<std::size_t>(j);
  const double g = h - j;
  if (g == 0 || lower + 1 >= sorted.size()) return sorted[std::min(lower, sorted.size() - 1)];
  return sorted[lower] + g * (sorted[lower + 1] - sorted[lower]);
}

Result<SampleBands> BandsOf(const SampleSlice& whole, int threads) {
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
  const std::uint64_t n = whole.Sets();
  result.bands.resize(width);
  // Each result on its own: the same numbers whatever thread takes it.
  Status done = ForEachSet(
      width, threads,
      [&](std::uint64_t k) -> Status {
        std::vector<double> values(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i) values[i] = whole.outputs[i * width + k];
        Band& band = result.bands[k];
        band.mean = CompensatedSum(values) / static_cast<double>(n);
        std::sort(values.begin(), values.end());
        for (std::size_t q = 0; q < kBandProbabilities.size(); ++q)
          band.percentiles[q] = SortedQuantile(values, kBandProbabilities[q]);
        const double low = band.percentiles.front(), high = band.percentiles.back();
        band.uncertainty_factor = low > 0 ? std::sqrt(high / low) : 0;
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
    std::string values;
    for (std::size_t p = 0; p < d; ++p) values += "," + CsvNumber(slice.values[k * d + p]);
    for (std::size_t t = 0; t < slice.run.times_d.size(); ++t) {
      text += set + "," + CsvNumber(slice.run.times_d[t]) + values;
      const double* row = &slice.outputs[k * width + t * columns];
      for (std::size_t c = 0; c < columns; ++c) text += "," + CsvNumber(row[c] + 0.0);
      text += "\n";
    }
  }
  return text;
}

}  // namespace zarnel
