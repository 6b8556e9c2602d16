/*
 * Measures how each uncertain parameter drives each kept result at each output time. It always
 * gives local log-derivatives, and gives Sobol indices with bootstrap ranges when rows are asked
 * for. ComputeSensitivityOrThrow checks the request and solves at the central values to fix the
 * output grid. It then runs two batches through SolveSets, first 4 d perturbed solutions and then
 * N (d + 2) Saltelli solutions, with a Stages listener joining both into one progress count. The
 * estimates then run per output through ForEachSet, each writing only its own table rows, with
 * bootstrap resamples drawn once from seeded streams and shared by every output.
 */
#include "uncertainty/sensitivity.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <tuple>

#include "text/csv.h"
#include "uncertainty/distribution_draw.h"
#include "uncertainty/random_streams.h"
#include "uncertainty/sample_design.h"
#include "uncertainty/sample_statistics.h"
#include "uncertainty/set_solver.h"

namespace zarnel {

namespace {

// The larger step of the central differences, in ln k.
constexpr double kStep = 0.02;
// ln k moves by these multiples of kStep: +h, -h, +h/2, -h/2.
constexpr double kOffsets[] = {1.0, -1.0, 0.5, -0.5};

// Solutions of many parameter sets, each's chosen results in a row.
struct Solutions {
  std::size_t width = 0;
  std::vector<double> values;  // sets x width
  // The span points into values, so it stays valid only while this Solutions lives and values is
  // not resized.
  std::span<const double> Row(std::uint64_t set) const {
    return std::span<const double>(values).subspan(static_cast<std::size_t>(set) * width, width);
  }
};

// Solves the parameter sets that `values_of(i, values)` gives for i in
// [0, count), keeping the grid's results.
Result<Solutions> SolveSets(
    const ChainModel& model, const OutputGrid& grid, std::uint64_t count,
    const std::function<void(std::uint64_t, std::vector<double>&)>& values_of, int threads,
    SetListener* listener) {
  Solutions solutions;
  solutions.width = grid.Size();
  try {
    solutions.values.resize(static_cast<std::size_t>(count) * solutions.width);
  } catch (const std::bad_alloc&) {
    return InputProblem("", 0,
                        "the results of " + std::to_string(count) +
                            " solutions need more memory than there is; keep fewer columns");
  }
  const std::size_t d = model.uncertainty.parameters.size();
  Status done = ForEachSet(
      count, threads,
      [&](std::uint64_t i) -> Status {
        std::vector<double> values(d);
        values_of(i, values);
        Result<ChainTable> table = SolveParameterSet(model, values);
        // The error names the failing set by its values, since the index i alone would not show
        // which perturbation or Saltelli row it was.
        if (!table) {
          std::string text;
          for (std::size_t p = 0; p < d; ++p) {
            text += (p ? ", " : "") + model.uncertainty.parameters[p].name + " = " +
                    CsvNumber(values[p]);
          }
          return InputProblem(
              "", 0, "the parameter set " + text + " cannot be solved: " + table.error().message);
        }
        // Solution i fills only row i, so sets solved in parallel never write the same cells.
        TakeOutputs(*table, grid,
                    std::span<double>(solutions.values)
                        .subspan(static_cast<std::size_t>(i) * solutions.width, solutions.width));
        return {};
      },
      listener);
  if (!done) return done.error();
  return solutions;
}

// Jansen's estimators over the rows `rows` (a resample, or every row).
struct Indices {
  // valid is false when the variance of f over A and B is not positive or not finite, and then
  // both vectors are empty.
  bool valid = false;
  std::vector<double> first_order, total;
};

// f(A), f(B) and f(A_B^j) of one result, and the squared differences.
struct ResultSample {
  std::vector<double> a, b;
  std::vector<std::vector<double>> total_terms;  // per j: (f(A) - f(A_B^j))^2
  std::vector<std::vector<double>> first_terms;  // per j: (f(B) - f(A_B^j))^2
};

// rows(k) gives the row used at position k, so a resample that repeats a row counts it again each
// time; n positions are summed.
template <typename Rows>
Indices Estimate(const ResultSample& s, const Rows& rows, std::size_t n) {
  Indices out;
  const std::size_t d = s.total_terms.size();
  const double count = static_cast<double>(n);
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += s.a[rows(k)] + s.b[rows(k)];
  // The mean and variance pool A and B as 2 n values with divisor 2 n. Example: a = {1, 3}, b =
  // {2, 2} give mean 2, squares 2 and variance 0.5.
  const double mean = sum / (2 * count);
  double squares = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double da = s.a[rows(k)] - mean, db = s.b[rows(k)] - mean;
    squares += da * da + db * db;
  }
  const double variance = squares / (2 * count);
  // This is written with ! so that a NaN variance, which fails every comparison, is also refused.
  if (!(variance > 0) || !std::isfinite(variance)) return out;
  out.valid = true;
  for (std::size_t j = 0; j < d; ++j) {
    double total = 0, first = 0;
    for (std::size_t k = 0; k < n; ++k) {
      total += s.total_terms[j][rows(k)];
      first += s.first_terms[j][rows(k)];
    }
    out.total.push_back(total / (2 * count) / variance);
    out.first_order.push_back((variance - first / (2 * count)) / variance);
  }
  return out;
}

// The 2.5 and 97.5 percentiles of `estimates`.
std::pair<double, double> Range(std::vector<double> estimates) {
  // Sorts its own copy before SortedQuantile reads it; callers pass only non-empty estimates.
  std::sort(estimates.begin(), estimates.end());
  return {SortedQuantile(estimates, 0.025), SortedQuantile(estimates, 0.975)};
}

Result<SensitivityTable> ComputeSensitivityOrThrow(const ChainModel& model,
                                                   const SensitivityRequest& request,
                                                   SetListener* listener) {
  const std::vector<UncertainParameter>& parameters = model.uncertainty.parameters;
  if (parameters.empty()) {
    return InputProblem("", 0, "the model has no [uncertainty] table: nothing varies");
  }
  // The limit also keeps every row index below 2^31, so the bootstrap can store rows as
  // std::uint32_t.
  if (request.sobol_rows > kMaxSobolRows) {
    return InputProblem("", 0,
                        "--sobol takes at most " + std::to_string(kMaxSobolRows) + " rows, not " +
                            std::to_string(request.sobol_rows));
  }
  const std::size_t d = parameters.size();
  // A and B together take 2 d coordinates of each Sobol point, and this check applies only when
  // Sobol indices are wanted.
  if (request.sobol_rows > 0 && 2 * d > SobolDimensionLimit()) {
    return InputProblem("", 0,
                        "Saltelli's design needs a Sobol sequence of " + std::to_string(2 * d) +
                            " dimensions; it has " + std::to_string(SobolDimensionLimit()));
  }
  std::vector<double> central;
  for (const UncertainParameter& p : parameters) central.push_back(p.central);
  Result<ChainTable> base = SolveParameterSet(model, central);
  if (!base) return base.error();
  Result<OutputGrid> grid = SelectOutputs(*base, request.columns);
  if (!grid) return grid.error();

  SensitivityTable table;
  table.title = model.title;
  table.columns = grid->names;
  table.times_d = grid->times_d;
  for (const UncertainParameter& p : parameters) table.parameters.push_back(p.name);
  table.sobol = request.sobol_rows > 0;
  const std::size_t width = grid->Size();
  const std::size_t columns = grid->columns.size();
  const std::size_t times = grid->times_d.size();
  table.rows.resize(width * d);
  // The grid's outputs run time by time, with columns inside each time, while the table runs
  // column by column. With 3 columns, 2 times and d = 2, output 4 is t = 1, c = 1 and lands at (1
  // × 2 + 1) × 2 + p = 6 + p.
  auto row_of = [&](std::size_t output, std::size_t p) -> Sensitivity& {
    const std::size_t t = output / columns, c = output % columns;
    return table.rows[(c * times + t) * d + p];
  };

  // One listener over both stages: the local solutions, then Saltelli's.
  const std::uint64_t local_count = 4 * d;
  const std::uint64_t sobol_count = request.sobol_rows * (d + 2);
  // Forwards progress with the first stage's count added and the total of both stages, ignoring
  // each stage's own total.
  struct Stages : SetListener {
    SetListener* outer = nullptr;
    std::uint64_t before = 0, total = 0;
    void SetsDone(std::uint64_t done, std::uint64_t) override {
      if (outer) outer->SetsDone(before + done, total);
    }
  } stages;
  stages.outer = listener;
  stages.total = local_count + sobol_count;

  Result<Solutions> local = SolveSets(
      model, *grid, local_count,
      [&](std::uint64_t i, std::vector<double>& values) {
        values = central;
        // Solution i moves parameter i / 4 by offset i % 4; i = 6 sets parameter 1 to k e^(-0.01),
        // the -h/2 step.
        values[i / 4] = central[i / 4] * std::exp(kOffsets[i % 4] * kStep);
      },
      request.threads, &stages);
  if (!local) return local.error();
  std::vector<double> y0(width);
  // These are the unperturbed results, used only to check that y is also positive at the centre.
  TakeOutputs(*base, *grid, y0);
  for (std::size_t output = 0; output < width; ++output) {
    for (std::size_t p = 0; p < d; ++p) {
      Sensitivity& s = row_of(output, p);
      // A multiplicative step cannot move a zero parameter, so its sensitivity is set to 0.
      if (central[p] == 0) {
        s.has_local = true;
        s.local = 0;
        continue;
      }
      double y[4];
      bool positive = y0[output] > 0;
      for (int k = 0; k < 4; ++k) {
        y[k] = local->Row(4 * p + static_cast<std::size_t>(k))[output];
        positive = positive && y[k] > 0;
      }
      // A log needs positive values, so a result that is 0 or negative at any of the five points
      // keeps has_local false.
      if (!positive) continue;
      const double wide = (std::log(y[0]) - std::log(y[1])) / (2 * kStep);
      const double narrow = (std::log(y[2]) - std::log(y[3])) / kStep;
      s.has_local = true;
      // Adding 0.0 turns a -0.0 into +0.0.
      s.local = (4 * narrow - wide) / 3 + 0.0;
    }
  }
  if (!table.sobol) return table;

  // Saltelli's design: row i of A is the first d coordinates of Sobol point
  // i, of B the last d.
  const std::uint64_t n = request.sobol_rows;
  const SampleDesign design(SampleMethod::Sobol, n, request.seed, static_cast<int>(2 * d), 0, n);
  // Progress of the Saltelli stage is reported after the local_count solutions already done.
  stages.before = local_count;
  Result<Solutions> sobol = SolveSets(
      model, *grid, sobol_count,
      [&](std::uint64_t e, std::vector<double>& values) {
        // Solution e is row e / (d + 2) of kind e % (d + 2); with d = 3, e = 12 is row 2, kind 2,
        // which is A with coordinate 0 from B.
        const std::uint64_t row = e / (d + 2);
        const std::size_t kind = static_cast<std::size_t>(e % (d + 2));
        // Each of a row's d + 2 solutions rebuilds the same point from its row index.
        std::vector<double> point(2 * d);
        design.Point(row, point);
        for (std::size_t p = 0; p < d; ++p) {
          // kind 0: A; 1: B; 2 + j: A with coordinate j from B.
          const bool from_b = kind == 1 || kind == 2 + p;
          values[p] = DrawValue(parameters[p].distribution, point[from_b ? d + p : p]);
        }
      },
      request.threads, &stages);
  if (!sobol) return sobol.error();

  // The bootstrap's resamples: the same for every result.
  std::vector<std::vector<std::uint32_t>> resamples(kBootstrapResamples);
  // There is one stream per resample, made from the seed and r alone, so the resamples depend
  // neither on the thread count nor on the results.
  for (int r = 0; r < kBootstrapResamples; ++r) {
    std::mt19937_64 stream =
        RandomStream(request.seed, StreamPurpose::BootstrapResample, static_cast<std::uint64_t>(r));
    resamples[r].resize(static_cast<std::size_t>(n));
    // Entries index rows of A and B, so each must be below n.
    for (std::uint32_t& row : resamples[r]) row = static_cast<std::uint32_t>(Below(stream, n));
  }
  const std::size_t rows = static_cast<std::size_t>(n);
  // There is one task per output and no listener, so this stage reports no progress.
  Status estimated = ForEachSet(
      width, request.threads,
      [&](std::uint64_t output) -> Status {
        ResultSample s;
        s.a.resize(rows);
        s.b.resize(rows);
        s.total_terms.assign(d, std::vector<double>(rows));
        s.first_terms.assign(d, std::vector<double>(rows));
        for (std::size_t i = 0; i < rows; ++i) {
          // Row i's solutions sit together: A at i (d + 2), B next, then A_B^j for each j.
          const std::uint64_t start = static_cast<std::uint64_t>(i) * (d + 2);
          s.a[i] = sobol->Row(start)[output];
          s.b[i] = sobol->Row(start + 1)[output];
          for (std::size_t j = 0; j < d; ++j) {
            const double ab = sobol->Row(start + 2 + j)[output];
            s.total_terms[j][i] = (s.a[i] - ab) * (s.a[i] - ab);
            s.first_terms[j][i] = (s.b[i] - ab) * (s.b[i] - ab);
          }
        }
        const Indices all = Estimate(
            s, [](std::size_t k) { return k; }, rows);
        // A result with zero variance keeps has_sobol false for every parameter.
        if (!all.valid) return {};
        std::vector<std::vector<double>> first(d), total(d);
        for (const std::vector<std::uint32_t>& resample : resamples) {
          const Indices again = Estimate(
              s, [&](std::size_t k) { return resample[k]; }, rows);
          // Invalid resamples are skipped, so a range may rest on fewer than kBootstrapResamples
          // estimates.
          if (!again.valid) continue;
          for (std::size_t j = 0; j < d; ++j) {
            first[j].push_back(again.first_order[j]);
            total[j].push_back(again.total[j]);
          }
        }
        for (std::size_t j = 0; j < d; ++j) {
          Sensitivity& out = row_of(static_cast<std::size_t>(output), j);
          out.has_sobol = true;
          out.first_order = all.first_order[j] + 0.0;
          out.total = all.total[j] + 0.0;
          // If every resample was invalid, both ends of the range fall back to the point estimate.
          out.first_order_low = out.first_order_high = out.first_order;
          out.total_low = out.total_high = out.total;
          if (!first[j].empty()) {
            std::tie(out.first_order_low, out.first_order_high) = Range(first[j]);
            std::tie(out.total_low, out.total_high) = Range(total[j]);
          }
        }
        return {};
      },
      nullptr);
  if (!estimated) return estimated.error();
  return table;
}

}  // namespace

Result<SensitivityTable> ComputeSensitivity(const ChainModel& model,
                                            const SensitivityRequest& request,
                                            SetListener* listener) {
  try {
    return ComputeSensitivityOrThrow(model, request, listener);
  } catch (const std::bad_alloc&) {
    return InputProblem("", 0,
                        "the sensitivities need more memory than there is; keep fewer columns, "
                        "or take fewer --sobol rows");
  }
}

std::string SensitivityCsv(const SensitivityTable& table) {
  std::string text =
      "column,time_d,parameter,local,first_order,first_order_lo,first_order_hi,total,total_lo,"
      "total_hi\n";
  // An absent value leaves an empty field, and a present one is printed with -0.0 turned into
  // +0.0.
  auto number = [](bool has, double x) { return has ? CsvNumber(x + 0.0) : std::string(); };
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string column = CsvField(table.columns[c]);
    for (std::size_t t = 0; t < table.times_d.size(); ++t) {
      const std::string time = CsvNumber(table.times_d[t]);
      for (std::size_t p = 0; p < table.parameters.size(); ++p) {
        const Sensitivity& s = table.At(c, t, p);
        text += column + "," + time + "," + CsvField(table.parameters[p]) + "," +
                number(s.has_local, s.local) + "," + number(s.has_sobol, s.first_order) + "," +
                number(s.has_sobol, s.first_order_low) + "," +
                number(s.has_sobol, s.first_order_high) + "," + number(s.has_sobol, s.total) + "," +
                number(s.has_sobol, s.total_low) + "," + number(s.has_sobol, s.total_high) + "\n";
      }
    }
  }
  return text;
}

}  // namespace zarnel
