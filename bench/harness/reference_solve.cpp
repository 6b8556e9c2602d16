// A high-precision reference solution of a TOML model for the comparisons
// of bench/compare_large.sh; not part of the program.
//
//   zarnel_reference MODEL.toml OUT.csv
//
// Independent of the exact solver's code and method (no squaring, no block
// order): uniformization in long double (64-bit significand). From one
// output time to the next, the states x and their integrals u are moved by
// the Taylor series of the shifted augmented matrix [[K + aI, 0], [I, aI]]
// (a = the largest removal rate), every term non-negative, in pieces of
// norm at most 400; a piece sums terms until the Poisson tail beyond its
// mean plus 12 standard deviations and 60 terms, and until each
// component's last term is below 1e-24 of its sum (or below 1e-300). Slow (its work grows
// as a x the last time) but with nothing that cancels: rounding grows at
// most as the number of terms times 5e-20. Acute intakes at 0 only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "harness_model.h"

namespace {

using Real = long double;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zarnel_reference MODEL.toml OUT.csv\n");
    return 1;
  }
  const zarnel::ChainModel model = zarnel::harness::ReadModel(argv[1]);
  const zarnel::ChainProblem problem = zarnel::MakeChainProblem(model);
  if (!problem.sources.empty() || !problem.impulses.empty()) {
    std::fprintf(stderr, "only acute intakes at 0\n");
    return 2;
  }
  const zarnel::LinearSystem& system = problem.system;
  const int n = system.size;
  std::vector<Real> removal(system.loss.begin(), system.loss.end());
  std::vector<std::vector<std::pair<int, Real>>> inflow(n);
  for (const auto& t : system.transfers) {
    removal[t.from] += t.rate;
    inflow[t.to].emplace_back(t.from, t.rate);
  }
  for (const auto& t : system.gains) inflow[t.to].emplace_back(t.from, t.rate);
  Real alpha = 0;
  for (Real r : removal) alpha = std::max(alpha, r);
  std::vector<Real> column(n, 0);
  for (int i = 0; i < n; ++i) {
    column[i] += alpha - removal[i] + 1;  // + 1: the integral's row
    for (const auto& [from, rate] : inflow[i]) column[from] += rate;
  }
  const Real norm = std::max(alpha, *std::max_element(column.begin(), column.end()));

  std::vector<Real> x(problem.initial.begin(), problem.initial.end()), u(n, 0);
  std::vector<Real> tx(n), tu(n), nx(n), nu(n), sx(n), su(n);
  auto piece = [&](Real rho) {
    tx = x;
    std::fill(tu.begin(), tu.end(), 0);
    sx = tx;
    std::fill(su.begin(), su.end(), 0);
    const Real mean = norm * rho;
    const Real least = mean + 12 * std::sqrt(mean) + 60;
    for (int k = 1;; ++k) {
      const Real scale = rho / k;
      for (int i = 0; i < n; ++i) {
        Real v = (alpha - removal[i]) * tx[i];
        for (const auto& [from, rate] : inflow[i]) v += rate * tx[from];
        nx[i] = v * scale;
        nu[i] = (tx[i] + alpha * tu[i]) * scale;
      }
      tx.swap(nx);
      tu.swap(nu);
      bool open = k < least;
      for (int i = 0; i < n; ++i) {
        sx[i] += tx[i];
        su[i] += tu[i];
        open = open || (tx[i] > 1e-24L * sx[i] && tx[i] > 1e-300L) ||
               (tu[i] > 1e-24L * su[i] && tu[i] > 1e-300L);
      }
      if (!open) break;
    }
    const Real damp = std::exp(-alpha * rho);
    for (int i = 0; i < n; ++i) {
      x[i] = damp * sx[i];
      u[i] += damp * su[i];
    }
  };

  zarnel::harness::CsvOut<Real> out(argv[2], model, problem);
  out.Row(0, x.data(), u.data());
  Real now = 0;
  for (double t_out : model.times_d) {
    const Real span = static_cast<Real>(t_out) - now;
    const long pieces = std::max(1L, static_cast<long>(std::ceil(norm * span / 400)));
    for (long p = 0; p < pieces; ++p) piece(span / pieces);
    now = t_out;
    out.Row(t_out, x.data(), u.data());
  }
  return 0;
}
