// Which uncertain parameters drive each result.
//
// Local: the normalised sensitivity d ln y / d ln k of every result y to
// every parameter k at the central values (the model's values, 1 for a
// shared factor), by central differences in ln k with steps h = 0.02 and
// h/2, extrapolated (Richardson): S = (4 D(h/2) - D(h)) / 3 with
// D(h) = (ln y(k e^h) - ln y(k e^-h)) / (2h), exact to O(h^4). A parameter
// that is 0 at its central value has S = 0; a result that is 0 at any of
// these points has none.
//
// Global (Sobol indices): Saltelli's design of N rows of two independent
// points A and B of the parameters' distributions (a Sobol sequence in 2d
// dimensions with a digital shift from the seed) and, for each parameter j,
// A with its j-th coordinate from B (A_B^j): N (d + 2) solutions. Jansen's
// estimators with V the variance of f over A and B together:
//   total       S_T,j = sum (f(A) - f(A_B^j))^2 / (2N) / V
//   first-order S_j   = (V - sum (f(B) - f(A_B^j))^2 / (2N)) / V
// Their 95 % ranges are the 2.5 and 97.5 percentiles (type 7) of the same
// estimates over kBootstrapResamples resamples of the N rows, drawn with
// replacement from the streams (seed, resample). A result whose variance is
// 0 has no Sobol indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "text/result.h"
#include "uncertainty/parallel_sets.h"

namespace zarnel {

// Bootstrap resamples for the 95 % ranges of the Sobol indices.
inline constexpr int kBootstrapResamples = 200;
// Most rows of Saltelli's design.
inline constexpr std::uint64_t kMaxSobolRows = std::uint64_t{1} << 31;

struct SensitivityRequest {
  std::uint64_t sobol_rows = 0;  // N of Saltelli's design; 0: local sensitivities only
  std::uint64_t seed = 1;
  std::vector<std::string> columns;  // as SampleRequest::columns; none: all
  int threads = 0;                   // 0: every core
};

// The sensitivities of one result at one time to one parameter.
struct Sensitivity {
  bool has_local = false;
  double local = 0;
  bool has_sobol = false;
  double first_order = 0, first_order_low = 0, first_order_high = 0;
  double total = 0, total_low = 0, total_high = 0;
};

struct SensitivityTable {
  std::string title;
  std::vector<std::string> columns;
  std::vector<double> times_d;
  std::vector<std::string> parameters;
  bool sobol = false;  // Sobol indices were asked for
  // Column by column, time by time within a column, parameter by parameter
  // within a time.
  std::vector<Sensitivity> rows;
  const Sensitivity& At(std::size_t column, std::size_t time, std::size_t parameter) const {
    return rows[(column * times_d.size() + time) * parameters.size() + parameter];
  }
};

// The local sensitivities of the model's results and, when
// request.sobol_rows > 0, their Sobol indices. The same bits for any
// number of threads.
Result<SensitivityTable> ComputeSensitivity(const ChainModel& model,
                                            const SensitivityRequest& request,
                                            SetListener* listener);

// The table as CSV: the header "column,time_d,parameter,local,first_order,
// first_order_lo,first_order_hi,total,total_lo,total_hi" and one row per
// column, time and parameter; fields without a value empty.
std::string SensitivityCsv(const SensitivityTable& table);

}  // namespace zarnel
