#include "solver/exact_solver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "solver/exact_blocks.h"

namespace zarnel {

using exact::Apply;
using exact::BlockPattern;
using exact::Index;
using exact::Matrix;
using exact::Multiply;
using exact::Packed;
using Vector = Eigen::VectorXd;

namespace {

// Norm of (K + aI) * delta at the base level of the squaring. With this
// norm a Taylor series of degree kTaylorDegree leaves out less than 1e-24
// of the sum (2^31 / 31! * e^2).
constexpr double kTheta = 2.0;
constexpr int kTaylorDegree = 30;
// Powers of the base matrix formed once for the polynomial evaluation.
constexpr int kPowers = 5;
// States per tile of the block-sparse matrices: smaller tiles would cost
// more in bookkeeping than they save, larger ones multiply more zeros.
constexpr Index kTileTarget = 48;
// The largest relative correction of a column's total that Restore makes:
// what rounding leaves after the squarings (about 1e-16 each).
constexpr double kRestoreLimit = 1e-13;
// Entries below this are set to 0, so that no arithmetic on subnormal
// numbers slows the squaring down. Far below any amount a model can hold.
constexpr double kFlush = 1e-290;
// The vector series: each piece spans at most this norm of (K + aI) times
// its span (longer pieces need fewer terms per unit of norm; e^norm must
// not overflow), and a component's series stops when a term adds less
// than kComponentTolerance of the component's sum.
constexpr double kPieceNorm = 32.0;
constexpr double kComponentTolerance = 1e-18;
// ... and the whole series when all terms together add less than this.
constexpr double kSeriesTolerance = 1e-20;
// Components whose terms stay below this fraction of the whole amount do
// not hold the series open (far below the smallest value reported).
constexpr double kNegligible = 1e-290;
// Measured cost (seconds per multiply-add) of the block products and of
// the sparse series on this kind of machine (bench/large_bench.cpp,
// BM_ExactCostModel); only their ratio matters.
constexpr double kDenseCost = 0.15e-9;
constexpr double kSparseCost = 2.2e-9;
// Terms of a vector series beyond its norm (its tail).
constexpr double kSeriesExtraTerms = 12;
// The levels are formed from a Taylor series of degree kTaylorDegree over
// delta days, which leaves out paths of more jumps than that within one
// delta. A state that lies D jumps from every amount put in has, at short
// times, a value made of paths of about D jumps, spread over the 2^k
// deltas of level k; with at most kJumpsPerDelta of them per delta on
// average, the paths left out are below 1e-14 of its value (Poisson).
// Shorter spans are moved by the vector series, which follows every path.
constexpr double kJumpsPerDelta = 5;
// Output times moved together: as many as fit in kBatchBytes (the states,
// integrals and products of each, 5 x 8 bytes per state), at least 64, so
// that each level is formed once for all of them. The number depends on
// the number of states only: the block products' last bits depend on how
// many columns they take at once.
constexpr double kBatchBytes = 64.0 * (1 << 20);
constexpr Index kMinBatch = 64;

}  // namespace

// ---------------------------------------------------------------------------
// What a plan holds: the pattern in block order and the output times.

struct ExactPlan::Structure {
  int size = 0;
  std::vector<double> times;
  std::vector<std::pair<int, int>> transfers;  // (from, to), as in the pattern
  std::vector<std::pair<int, int>> gains;
  BlockPattern pattern;
};

namespace {

using Structure = ExactPlan::Structure;

// The rates of one problem in block order.
struct Rates {
  Index n = 0;
  Index sources = 0;
  std::vector<double> removal;  // per state, per day: loss and transfers out
  std::vector<double> loss;     // per state, per day: what leaves the system
  // Inflows by row: state i gains rate[k] x the amount of from[k] for
  // row_start[i] <= k < row_start[i + 1].
  std::vector<Index> row_start;
  std::vector<Index> from;
  std::vector<double> rate;
  Matrix p;                   // n x sources: source rates
  double alpha = 0;           // largest removal rate, per day
  double norm = 0;            // |K + alpha I|_1, per day
  double delta = 1;           // days: span of level 0
  double nonzeros = 0;        // entries of K + alpha I
  bool conservative = false;  // no gains: what a state passes on, it loses
};

Rates MakeRates(const Structure& plan, const LinearSystem& system,
                std::span<const ConstantSource> sources) {
  const BlockPattern& pattern = plan.pattern;
  Rates r;
  const Index n = plan.size;
  r.n = n;
  r.sources = static_cast<Index>(sources.size());
  r.removal.assign(n, 0);
  r.loss.assign(n, 0);
  for (Index i = 0; i < n; ++i) {
    r.loss[pattern.position[i]] = system.loss[i];
    r.removal[pattern.position[i]] = system.loss[i];
  }
  std::vector<std::vector<std::pair<Index, double>>> inflow(n);
  for (const LinearSystem::Transfer& t : system.transfers) {
    if (!(t.rate > 0)) continue;
    const Index from = pattern.position[t.from];
    inflow[pattern.position[t.to]].emplace_back(from, t.rate);
    r.removal[from] += t.rate;
  }
  for (const LinearSystem::Transfer& t : system.gains) {
    if (!(t.rate > 0)) continue;
    inflow[pattern.position[t.to]].emplace_back(pattern.position[t.from], t.rate);
  }
  r.row_start.push_back(0);
  for (Index i = 0; i < n; ++i) {
    for (const auto& [from, rate] : inflow[i]) {
      r.from.push_back(from);
      r.rate.push_back(rate);
    }
    r.row_start.push_back(static_cast<Index>(r.from.size()));
  }
  r.conservative = system.gains.empty();
  r.p = Matrix::Zero(n, r.sources);
  for (Index s = 0; s < r.sources; ++s) {
    for (Index i = 0; i < n; ++i) r.p(pattern.position[i], s) = sources[s].rate[i];
  }
  for (double removal : r.removal) r.alpha = std::max(r.alpha, removal);
  // Level 0 spans delta days with |(K + aI) delta|_1 = kTheta.
  std::vector<double> column(n, 0);
  for (Index i = 0; i < n; ++i) {
    column[i] += r.alpha - r.removal[i];
    for (Index k = r.row_start[i]; k < r.row_start[i + 1]; ++k) column[r.from[k]] += r.rate[k];
  }
  for (double c : column) r.norm = std::max(r.norm, c);
  // The norm is at least a, except when the fastest removal is all there is.
  r.norm = std::max(r.norm, r.alpha);
  r.delta = r.norm > 0 ? kTheta / r.norm : 1.0;
  r.nonzeros = static_cast<double>(n + static_cast<Index>(r.from.size()));
  return r;
}

// ---------------------------------------------------------------------------
// The squared levels, block sparse. The problem in block order, augmented
// with the integrals and the sources:
//
//        [ K  0  P ]            [ E    0  G ]
//   Z =  [ I  0  0 ],  e^(Zt) = [ Phi  I  W ],
//        [ 0  0  0 ]            [ 0    0  I ]
//
// E = e^(Kt), Phi = integral of e^(Ks) over 0..t, G = Phi P,
// W = integral of Phi(s) over 0..t times P. The last rows stand for the
// sources: a source's component is 1 while it acts and 0 otherwise.

struct Level {
  double span = 0;  // days: delta * 2^k
  Packed e;
  Packed phi;
  Matrix g;                    // n x sources
  Matrix w;                    // n x sources
  std::vector<double> depart;  // 1 - E(i, i): what has left state i, kept exactly
};

void Flush(Packed& m) {
  for (double& v : m.Data()) v = v < kFlush ? 0.0 : v;
}
void Flush(Matrix& m) {
  m = m.unaryExpr([](double v) { return v < kFlush ? 0.0 : v; });
}

// Calls f(i, value&) for the entries of column j of m (new states).
template <typename F>
void ForColumn(Packed& m, Index j, F f) {
  const BlockPattern& p = m.Pattern();
  const Index tile = p.tile_of[j];
  const Index local = j - p.Start(tile);
  for (Index s : p.in_col[tile]) {
    auto block = m.Tile(s);
    const Index row0 = p.Start(p.stored[s].to);
    for (Index r = 0; r < block.rows(); ++r) f(row0 + r, block(r, local));
  }
}

// Puts back what the rounding of entries near 1 loses: the diagonal from
// the exactly kept departures, and (for conservative systems) each
// column's total from the amount that has left the system, loss^T Phi.
// A column is rescaled only by what rounding can have done to it
// (kRestoreLimit): a larger difference means that the departure or the
// loss is the less accurate side (a difference of nearly equal numbers),
// and scaling would put that error into every small entry of the column.
void Restore(const Rates& rates, Level& level) {
  const Index n = rates.n;
  for (Index i = 0; i < n; ++i) {
    double& depart = level.depart[i];
    double& diagonal = level.e.Ref(i, i);
    if (depart < 0.5) {
      diagonal = 1 - depart;
    } else {
      depart = 1 - diagonal;
    }
  }
  if (!rates.conservative) return;
  for (Index j = 0; j < n; ++j) {
    double left = 0;  // amount that has left the system, of a unit in j
    ForColumn(level.phi, j, [&](Index i, double& v) { left += rates.loss[i] * v; });
    if (!(left < 0.5)) continue;
    const double depart = level.depart[j];
    double total = 0;
    ForColumn(level.e, j, [&](Index, double& v) { total += v; });
    if (depart < 0.5) {
      // The diagonal is exact; the rest of the column holds what departed
      // and stayed in the system.
      const double moved = depart - left;
      const double others = total - level.e.At(j, j);
      if (moved > 0.5 * depart && others > 0 && std::fabs(moved / others - 1) <= kRestoreLimit) {
        const double scale = moved / others;
        ForColumn(level.e, j, [&](Index i, double& v) {
          if (i != j) v *= scale;
        });
      }
    } else if (total > 0 && std::fabs((1 - left) / total - 1) <= kRestoreLimit) {
      const double scale = (1 - left) / total;
      ForColumn(level.e, j, [&](Index, double& v) { v *= scale; });
      level.depart[j] = 1 - level.e.At(j, j);
    }
  }
}

// Sum of x^j * weight(j) / (j + shift)! for j = 0, 1, ...: every term is
// positive, so the sum is as accurate as its terms.
template <typename Weight>
long double PositiveSeries(long double x, int shift, Weight weight) {
  long double term = 1;  // x^j / (j + shift)!
  for (int k = 2; k <= shift; ++k) term /= k;
  long double sum = 0;
  for (int j = 0; j < 400; ++j) {
    const long double add = term * weight(j);
    sum += add;
    if (j > x && add <= 1e-24L * sum) break;
    term = term * x / (j + shift + 1);
  }
  return sum;
}

// Level 0 from the Taylor series of A = (K + aI) delta >= 0:
//   E   = e^-x          sum_k A^k / k!,
//   Phi = delta e^-x    sum_k A^k sum_j x^j / (j + k + 1)!,
//   Psi = delta^2 e^-x  sum_k A^k sum_j (j + 1) x^j / (j + k + 2)!,
// with x = a delta (the last two are the integrals of e^(-as) (As/delta)^k
// / k! over s, written as series of positive terms). Evaluated by
// Paterson-Stockmeyer with shared powers of A; Psi is needed only as
// W = Psi P, and not at all without sources.
Level BaseLevel(const Rates& rates, const BlockPattern& pattern, int threads) {
  const Index n = rates.n;
  const double delta = rates.delta;
  const long double x = static_cast<long double>(rates.alpha) * delta;

  std::vector<Packed> power(kPowers + 1);  // A^1 .. A^kPowers (A^0 = I is implicit)
  power[1] = Packed(pattern);
  for (Index i = 0; i < n; ++i) {
    power[1].Ref(i, i) = (rates.alpha - rates.removal[i]) * delta;
    for (Index k = rates.row_start[i]; k < rates.row_start[i + 1]; ++k) {
      power[1].Ref(i, rates.from[k]) += rates.rate[k] * delta;
    }
  }
  for (int k = 2; k <= kPowers; ++k) {
    power[k] = Packed(pattern);
    Multiply(power[k - 1], power[1], power[k], threads);
  }

  const int terms = kTaylorDegree + 1;
  const long double damp = std::exp(-x);
  std::vector<double> ce(terms), cphi(terms), cpsi(terms);
  long double inverse_factorial = 1;
  for (int k = 0; k < terms; ++k) {
    if (k > 0) inverse_factorial /= k;
    ce[k] = static_cast<double>(damp * inverse_factorial);
    cphi[k] = static_cast<double>(static_cast<long double>(delta) * damp *
                                  PositiveSeries(x, k + 1, [](int) { return 1.0L; }));
    cpsi[k] = static_cast<double>(static_cast<long double>(delta) * delta * damp *
                                  PositiveSeries(x, k + 2, [](int j) { return j + 1.0L; }));
  }

  Packed scratch(pattern);
  // sum_k c_k A^k = sum_i (A^q)^i B_i with B_i = sum_{r<q} c_{iq+r} A^r.
  auto evaluate = [&](const std::vector<double>& c, Packed& result) {
    const int chunks = (terms + kPowers - 1) / kPowers;
    result = Packed(pattern);
    for (int i = chunks - 1; i >= 0; --i) {
      if (i != chunks - 1) {
        Multiply(result, power[kPowers], scratch, threads);
        std::swap(result, scratch);
      }
      for (int r = 0; r < kPowers; ++r) {
        const int k = i * kPowers + r;
        if (k >= terms) break;
        if (r == 0) {
          exact::AddIdentity(result, c[k]);
        } else {
          Eigen::Map<Vector>(result.Data().data(), pattern.values) +=
              c[k] * Eigen::Map<const Vector>(power[r].Data().data(), pattern.values);
        }
      }
    }
  };

  Level level;
  level.span = delta;
  if (rates.sources > 0) {
    Packed psi;
    evaluate(cpsi, psi);
    Apply(psi, rates.p, level.w, threads);
  } else {
    level.w.resize(n, 0);
  }
  evaluate(ce, level.e);
  evaluate(cphi, level.phi);
  power.clear();
  Apply(level.phi, rates.p, level.g, threads);

  // What has left state i: 1 - E(i, i) = removal(i) Phi(i, i) - what came
  // back, from the identity E = I + K Phi.
  level.depart.assign(n, 0);
  for (Index i = 0; i < n; ++i) {
    double back = 0;
    for (Index k = rates.row_start[i]; k < rates.row_start[i + 1]; ++k) {
      back += rates.rate[k] * level.phi.At(rates.from[k], i);
    }
    level.depart[i] = rates.removal[i] * level.phi.At(i, i) - back;
  }
  Restore(rates, level);
  return level;
}

Level Square(const Rates& rates, const BlockPattern& pattern, const Level& level, int threads) {
  const Index n = rates.n;
  Level next;
  next.span = level.span * 2;
  next.e = Packed(pattern);
  next.phi = Packed(pattern);
  Multiply(level.e, level.e, next.e, threads);
  Multiply(level.phi, level.e, next.phi, threads);
  Eigen::Map<Vector>(next.phi.Data().data(), pattern.values) +=
      Eigen::Map<const Vector>(level.phi.Data().data(), pattern.values);
  Apply(level.e, level.g, next.g, threads);
  next.g += level.g;
  Apply(level.phi, level.g, next.w, threads);
  next.w += 2 * level.w;
  // 1 - (E^2)(i, i) = d (2 - d) - sum over k != i of E(i, k) E(k, i), where
  // only states of i's own component can lead back to i.
  next.depart.assign(n, 0);
  for (Index i = 0; i < n; ++i) {
    double back = 0;
    for (Index k = pattern.cycle_begin[i]; k < pattern.cycle_end[i]; ++k) {
      if (k != i) back += level.e.At(i, k) * level.e.At(k, i);
    }
    const double d = level.depart[i];
    next.depart[i] = d * (2 - d) - back;
  }
  Flush(next.e);
  Flush(next.phi);
  Flush(next.g);
  Flush(next.w);
  Restore(rates, next);
  return next;
}

// The levels 0, 1, 2, ...: level k spans delta * 2^k days. Levels are made
// by squaring the one below; they are kept while they fit the budget, and
// made again from the top kept level when asked for once more.
class Levels {
 public:
  Levels(const Rates& rates, const BlockPattern& pattern, double budget_bytes, int threads)
      : rates_(rates), pattern_(pattern), threads_(threads) {
    const double bytes = LevelBytes(rates, pattern);
    cache_limit_ = static_cast<int>(std::clamp(std::floor(budget_bytes / bytes), 0.0, 4096.0));
  }

  static double LevelBytes(const Rates& rates, const BlockPattern& pattern) {
    return (2.0 * static_cast<double>(pattern.values) +
            static_cast<double>(rates.n) * (2.0 * static_cast<double>(rates.sources) + 1)) *
           sizeof(double);
  }

  // Multiply-adds of forming levels 0 .. k.
  static double Work(const Rates& rates, const BlockPattern& pattern, int k) {
    const int polynomials = rates.sources > 0 ? 3 : 2;  // E, Phi and Psi (only for sources)
    const int base = kPowers - 1 + polynomials * ((kTaylorDegree + kPowers) / kPowers - 1);
    return (base + 2.0 * k) * pattern.product_work;
  }

  const Level& Get(int k) {
    if (k < Cached()) return cached_[k];
    if (current_index_ < 0 || current_index_ > k) {
      // Square up from the top kept level, or from the base.
      if (Cached() > 0) {
        current_index_ = Cached() - 1;
      } else {
        current_index_ = 0;
        Keep(BaseLevel(rates_, pattern_, threads_));
      }
    }
    while (current_index_ < k) {
      Level next = Square(rates_, pattern_, At(current_index_), threads_);
      ++current_index_;
      Keep(std::move(next));
    }
    return At(k);
  }

 private:
  int Cached() const { return static_cast<int>(cached_.size()); }
  // Level k, which is kept or the one being squared up.
  const Level& At(int k) const { return k < Cached() ? cached_[k] : current_; }
  // Takes the level current_index_: kept while the cache has room.
  void Keep(Level&& level) {
    if (current_index_ == Cached() && Cached() < cache_limit_) {
      cached_.push_back(std::move(level));
    } else {
      current_ = std::move(level);
    }
  }

  const Rates& rates_;
  const BlockPattern& pattern_;
  int threads_ = 0;
  std::vector<Level> cached_;
  Level current_;
  int current_index_ = -1;
  int cache_limit_ = 0;
};

// ---------------------------------------------------------------------------
// The vector series: e^(Z rho) applied to one column by the Taylor series
// of the non-negative (Z + aI) rho, in pieces of norm at most kPieceNorm.
// Every term is non-negative. A piece stops when every component's last
// term added less than kComponentTolerance of that component's sum (so
// that compartments deep in a chain, whose terms peak late, get all their
// terms), and all terms together less than kSeriesTolerance of the whole.
class Series {
 public:
  explicit Series(const Rates& rates) : rates_(rates) {}

  // Terms expected for a span of rho days (for the cost model).
  static double Terms(const Rates& rates, double rho) {
    if (rho <= 0) return 0;
    const double norm = rates.norm * rho;
    const double pieces = std::ceil(norm / kPieceNorm);
    return norm + pieces * kSeriesExtraTerms;
  }

  void Apply(const Vector& source, double rho, Eigen::Ref<Vector> x, Eigen::Ref<Vector> u) {
    if (rho <= 0) return;
    const double pieces = std::max(1.0, std::ceil(rates_.norm * rho / kPieceNorm));
    double left = rho;
    for (int k = 0; k < static_cast<int>(pieces); ++k) {
      // Equal pieces; the last takes what rounding left.
      const double step = k + 1 == static_cast<int>(pieces) ? left : rho / pieces;
      Piece(source, step, x, u);
      left -= step;
    }
  }

 private:
  void Piece(const Vector& source, double rho, Eigen::Ref<Vector> x, Eigen::Ref<Vector> u) {
    const Index n = rates_.n;
    const double alpha = rates_.alpha;
    tx_ = x;
    tu_.setZero(n);
    sx_ = tx_;
    su_.setZero(n);
    nx_.resize(n);
    nu_.resize(n);
    double tc = 1;  // the sources' part of the term: (a rho)^k / k!
    double sc = 1;
    const double peak = rates_.norm * rho;
    for (int k = 1; k < 100000; ++k) {
      const double scale = rho / k;
      for (Index i = 0; i < n; ++i) {
        double v = (alpha - rates_.removal[i]) * tx_(i) + tc * source(i);
        for (Index e = rates_.row_start[i]; e < rates_.row_start[i + 1]; ++e) {
          v += rates_.rate[e] * tx_(rates_.from[e]);
        }
        nx_(i) = v * scale;
        nu_(i) = (tx_(i) + alpha * tu_(i)) * scale;
      }
      tc = tc * alpha * scale;
      sc += tc;
      tx_.swap(nx_);
      tu_.swap(nu_);
      sx_ += tx_;
      su_ += tu_;
      if (k <= peak) continue;
      const double whole = sx_.sum() + su_.sum();
      const double added = tx_.sum() + tu_.sum();
      if (added == 0 && tc == 0) break;
      if (added > kSeriesTolerance * whole || tc > kComponentTolerance * sc) continue;
      const double negligible = kNegligible * whole;
      bool open = false;
      for (Index i = 0; i < n && !open; ++i) {
        open = (tx_(i) > negligible && tx_(i) > kComponentTolerance * sx_(i)) ||
               (tu_(i) > negligible && tu_(i) > kComponentTolerance * su_(i));
      }
      if (!open) break;
    }
    const double damp = std::exp(-alpha * rho);
    x = damp * sx_;
    u += damp * su_;
  }

  const Rates& rates_;
  Vector tx_, tu_, sx_, su_, nx_, nu_;
};

// ---------------------------------------------------------------------------
// Moving a batch of output times from a common start.

// The lowest level worth forming for these spans: below it the vector
// series moves the states. Returns the level, or more than any span needs
// when the series alone is cheapest.
int LowestLevel(const Rates& rates, const BlockPattern& pattern, std::span<const double> spans) {
  const double delta = rates.delta;
  double longest = 0;
  for (double s : spans) longest = std::max(longest, s);
  const int top = longest >= delta ? static_cast<int>(std::floor(std::log2(longest / delta))) : -1;
  const double per_term = rates.nonzeros + 2.0 * static_cast<double>(rates.n);
  const double per_level = 2.0 * pattern.apply_work;
  double best_cost = std::numeric_limits<double>::infinity();
  int best = top + 1;
  for (int low = 0; low <= top + 1; ++low) {
    const double unit = std::ldexp(delta, low);
    double dense = low <= top ? Levels::Work(rates, pattern, top) : 0;
    double sparse = 0;
    for (double span : spans) {
      const double high = std::floor(span / unit);
      const double rest = span - high * unit;
      dense += per_level * std::popcount(static_cast<std::uint64_t>(std::min(high, 1e18)));
      sparse += per_term * Series::Terms(rates, rest);
    }
    const double cost = kDenseCost * dense + kSparseCost * sparse;
    if (cost < best_cost) {
      best_cost = cost;
      best = low;
    }
  }
  return best;
}

// Moves the columns of x and u (each the state at the common start) by
// spans[j] days, levels from `low` up. The sources in `active` act
// throughout.
void Propagate(const Rates& rates, Levels& levels, int low, const std::vector<double>& active,
               std::span<const double> spans, Matrix& x, Matrix& u, int threads) {
  const auto points = static_cast<Index>(spans.size());
  if (points == 0) return;
  const double delta = rates.delta;
  // Each span as a sum of level spans delta * 2^k (k >= low) plus a
  // remainder below delta * 2^low. Taken greedily from the top, every
  // subtraction is exact.
  std::vector<std::vector<int>> uses(points);
  std::vector<double> rest(points);
  int top = -1;
  for (Index j = 0; j < points; ++j) {
    double left = spans[j];
    if (left >= std::ldexp(delta, low)) {
      const int k = std::max(0, static_cast<int>(std::floor(std::log2(left / delta))) + 1);
      for (int level = k; level >= low; --level) {
        const double span = std::ldexp(delta, level);
        if (left >= span) {
          left -= span;
          uses[j].push_back(level);
          top = std::max(top, level);
        }
      }
    }
    rest[j] = left;
  }
  Vector source = Vector::Zero(rates.n);
  Vector c = Vector::Zero(rates.sources);
  for (Index s = 0; s < rates.sources; ++s) {
    c(s) = active[s];
    if (active[s] != 0) source += rates.p.col(s);
  }
  // The remainders, column by column (each column on its own).
  double series_work = 0;
  for (double r : rest) series_work += Series::Terms(rates, r) * rates.nonzeros;
  const Index workers = threads == 1 ? 1 : std::min<Index>(points, 64);
  std::vector<Series> series(workers, Series(rates));
  exact::ForEach(workers, series_work, threads, [&](Index w) {
    for (Index j = w; j < points; j += workers)
      series[w].Apply(source, rest[j], x.col(j), u.col(j));
  });
  Matrix members_x, gx, phix;
  for (int k = low; k <= top; ++k) {
    std::vector<Index> members;
    for (Index j = 0; j < points; ++j) {
      if (std::find(uses[j].begin(), uses[j].end(), k) != uses[j].end()) members.push_back(j);
    }
    if (members.empty()) continue;
    const Level& level = levels.Get(k);
    const auto m = static_cast<Index>(members.size());
    members_x.resize(rates.n, m);
    for (Index j = 0; j < m; ++j) members_x.col(j) = x.col(members[j]);
    Apply(level.e, members_x, gx, threads);
    Apply(level.phi, members_x, phix, threads);
    const Vector gc = level.g * c;
    const Vector wc = level.w * c;
    for (Index j = 0; j < m; ++j) {
      x.col(members[j]) = gx.col(j) + gc;
      u.col(members[j]) += phix.col(j) + wc;
    }
  }
}

// The lowest level that keeps the values of the states farthest from every
// amount put in (initial amounts, impulses, sources) to their last digits
// (kJumpsPerDelta): from the largest number of jumps between such an amount
// and a state it reaches by the shortest way (breadth first).
int DeepLevel(const Rates& rates, std::span<const double> initial,
              std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
              const BlockPattern& pattern) {
  const Index n = rates.n;
  std::vector<std::vector<Index>> out(n);
  for (Index to = 0; to < n; ++to) {
    for (Index k = rates.row_start[to]; k < rates.row_start[to + 1]; ++k)
      out[rates.from[k]].push_back(to);
  }
  std::vector<Index> distance(n, -1);
  std::vector<Index> queue;
  auto put = [&](Index problem_state, double amount) {
    const Index i = pattern.position[problem_state];
    if (amount > 0 && distance[i] < 0) {
      distance[i] = 0;
      queue.push_back(i);
    }
  };
  for (Index i = 0; i < n; ++i) {
    put(i, initial[i]);
    for (const Impulse& impulse : impulses) put(i, impulse.amount[i]);
    for (const ConstantSource& source : sources) put(i, source.rate[i]);
  }
  Index deepest = 0;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const Index i = queue[q];
    deepest = std::max(deepest, distance[i]);
    for (Index to : out[i]) {
      if (distance[to] >= 0) continue;
      distance[to] = distance[i] + 1;
      queue.push_back(to);
    }
  }
  int low = 0;
  while (kJumpsPerDelta * std::ldexp(1.0, low) < static_cast<double>(deepest)) ++low;
  return low;
}

bool Finite(double v) { return std::isfinite(v); }

std::optional<std::string> CheckStates(const LinearSystem& system) {
  const int n = system.size;
  if (n < 0) return "the number of states is negative";
  if (system.loss.size() != static_cast<std::size_t>(n))
    return "the loss rates do not match the number of states";
  for (const auto* list : {&system.transfers, &system.gains}) {
    for (const LinearSystem::Transfer& t : *list) {
      if (t.from < 0 || t.from >= n || t.to < 0 || t.to >= n) {
        return "a transfer names a state out of range";
      }
      if (t.from == t.to) return "a transfer from state " + std::to_string(t.from) + " to itself";
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckTimes(std::span<const double> times) {
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!Finite(times[i]) || times[i] < 0) return "a time is negative or not finite";
    if (i > 0 && times[i] < times[i - 1]) return "the times are not in ascending order";
  }
  return std::nullopt;
}

std::vector<std::pair<int, int>> Pairs(const std::vector<LinearSystem::Transfer>& list) {
  std::vector<std::pair<int, int>> pairs;
  pairs.reserve(list.size());
  for (const LinearSystem::Transfer& t : list) pairs.emplace_back(t.from, t.to);
  return pairs;
}

// Solves with the plan's structure and hands the rows on.
void SolveWith(const Structure& plan, const LinearSystem& system, std::span<const double> initial,
               std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
               const ExactRowSink& sink, const ExactOptions& options) {
  const std::span<const double> times = plan.times;
  const Index n = plan.size;
  const BlockPattern& pattern = plan.pattern;
  const int threads = options.threads;
  const Rates rates = MakeRates(plan, system, sources);

  // Memory: the kept levels within the budget, beside one batch of output
  // times.
  const Index batch = std::max<Index>(
      kMinBatch,
      static_cast<Index>(kBatchBytes / (40.0 * static_cast<double>(std::max<Index>(n, 1)))));
  Levels levels(rates, pattern, static_cast<double>(options.memory_bytes), threads);

  // Moments at which the problem changes: impulses, sources starting or
  // ending. Time 0 is the start.
  std::vector<double> events;
  for (const Impulse& impulse : impulses) {
    if (impulse.at_d > 0) events.push_back(impulse.at_d);
  }
  for (const ConstantSource& s : sources) {
    if (s.from_d > 0) events.push_back(s.from_d);
    if (s.to_d > 0 && std::isfinite(s.to_d)) events.push_back(s.to_d);
  }
  std::sort(events.begin(), events.end());
  events.erase(std::unique(events.begin(), events.end()), events.end());

  Vector x = Vector::Zero(n);
  Vector u = Vector::Zero(n);
  for (Index i = 0; i < n; ++i) x(pattern.position[i]) = initial[i];
  std::vector<double> active(sources.size(), 0);

  // The state at `t` as the start of the next stretch: impulses at t are
  // added, sources acting from t on are switched on.
  auto arrive = [&](double t) {
    for (const Impulse& impulse : impulses) {
      if (impulse.at_d != t) continue;
      for (Index i = 0; i < n; ++i) x(pattern.position[i]) += impulse.amount[i];
    }
    for (std::size_t s = 0; s < sources.size(); ++s) {
      active[s] = sources[s].from_d <= t && t < sources[s].to_d ? 1.0 : 0.0;
    }
  };
  std::vector<double> amount(n), integral(n);
  auto emit = [&](std::size_t index, const auto& xs, const auto& us) {
    for (Index i = 0; i < n; ++i) {
      amount[i] = xs(pattern.position[i]);
      integral[i] = us(pattern.position[i]);
    }
    sink(ExactRow{index, times[index], amount, integral});
  };

  const int deep_low = DeepLevel(rates, initial, sources, impulses, pattern);

  arrive(0);
  std::size_t next_time = 0;
  while (next_time < times.size() && times[next_time] == 0) emit(next_time++, x, u);
  double start = 0;
  std::size_t next_event = 0;
  Matrix xs, us;
  std::vector<double> spans;
  while (next_time < times.size()) {
    const double end =
        next_event < events.size() ? events[next_event] : std::numeric_limits<double>::infinity();
    const bool finite_end = std::isfinite(end);
    // The lowest level for all of the interval's times (not per batch, so
    // that the batches' size changes no bit).
    spans.clear();
    for (std::size_t k = next_time; k < times.size() && times[k] <= end; ++k)
      spans.push_back(times[k] - start);
    if (finite_end) spans.push_back(end - start);
    const int low = std::max(LowestLevel(rates, pattern, spans), deep_low);
    // The requested times in (start, end], in batches, each from the state
    // at `start` (so that the batches' size changes no bit); the end itself
    // with the last.
    while (true) {
      std::size_t last = next_time;
      while (last < times.size() && times[last] <= end &&
             static_cast<Index>(last - next_time) < batch) {
        ++last;
      }
      const bool closing = last == times.size() || times[last] > end;
      spans.clear();
      for (std::size_t k = next_time; k < last; ++k) spans.push_back(times[k] - start);
      const bool with_end = closing && finite_end;
      if (with_end) spans.push_back(end - start);
      if (spans.empty()) break;
      const auto columns = static_cast<Index>(spans.size());
      xs = x.replicate(1, columns);
      us = u.replicate(1, columns);
      Propagate(rates, levels, low, active, spans, xs, us, threads);
      if (with_end) {
        x = xs.col(columns - 1);
        u = us.col(columns - 1);
        arrive(end);
      }
      for (std::size_t k = next_time; k < last; ++k) {
        if (with_end && times[k] == end) {
          emit(k, x, u);  // after what arrives at that moment
        } else {
          emit(k, xs.col(static_cast<Index>(k - next_time)),
               us.col(static_cast<Index>(k - next_time)));
        }
      }
      next_time = last;
      if (closing) break;
    }
    if (finite_end) {
      start = end;
      ++next_event;
    }
  }
}

std::shared_ptr<const Structure> MakeStructure(const LinearSystem& pattern,
                                               std::span<const double> times) {
  auto structure = std::make_shared<Structure>();
  structure->size = pattern.size;
  structure->times.assign(times.begin(), times.end());
  structure->transfers = Pairs(pattern.transfers);
  structure->gains = Pairs(pattern.gains);
  std::vector<std::pair<Index, Index>> edges;
  for (const auto* list : {&structure->transfers, &structure->gains}) {
    for (const auto& [from, to] : *list) edges.emplace_back(from, to);
  }
  structure->pattern = exact::MakeBlockPattern(pattern.size, edges, kTileTarget);
  return structure;
}

// The system without transfers and gains of rate 0, which need no place in
// the pattern.
LinearSystem WithoutZeroRates(const LinearSystem& system) {
  LinearSystem pruned;
  pruned.size = system.size;
  pruned.loss = system.loss;
  for (const LinearSystem::Transfer& t : system.transfers) {
    if (t.rate > 0) pruned.transfers.push_back(t);
  }
  for (const LinearSystem::Transfer& t : system.gains) {
    if (t.rate > 0) pruned.gains.push_back(t);
  }
  return pruned;
}

ExactSolution Collect(int n, std::span<const double> times,
                      const std::function<void(const ExactRowSink&)>& solve) {
  ExactSolution solution;
  solution.size = n;
  solution.times.assign(times.begin(), times.end());
  const std::size_t width = static_cast<std::size_t>(std::max(n, 0));
  solution.amount.assign(times.size() * width, 0);
  solution.integral.assign(times.size() * width, 0);
  solve([&](const ExactRow& row) {
    std::copy(row.amount.begin(), row.amount.end(), solution.amount.begin() + row.index * width);
    std::copy(row.integral.begin(), row.integral.end(),
              solution.integral.begin() + row.index * width);
  });
  return solution;
}

}  // namespace

std::optional<std::string> CheckExactPattern(const LinearSystem& pattern,
                                             std::span<const double> times) {
  if (auto problem = CheckStates(pattern)) return problem;
  return CheckTimes(times);
}

std::optional<std::string> CheckExactProblem(const LinearSystem& system,
                                             std::span<const double> initial,
                                             std::span<const ConstantSource> sources,
                                             std::span<const Impulse> impulses,
                                             std::span<const double> times) {
  if (auto problem = CheckStates(system)) return problem;
  const auto size = static_cast<std::size_t>(system.size);
  if (initial.size() != size) return "the initial amounts do not match the number of states";
  for (std::size_t i = 0; i < size; ++i) {
    if (!Finite(system.loss[i]) || system.loss[i] < 0) {
      return "the loss rate of state " + std::to_string(i) + " is negative or not finite";
    }
    if (!Finite(initial[i]) || initial[i] < 0) {
      return "the initial amount of state " + std::to_string(i) + " is negative or not finite";
    }
  }
  for (const auto* list : {&system.transfers, &system.gains}) {
    for (const LinearSystem::Transfer& t : *list) {
      if (!Finite(t.rate) || t.rate < 0) return "a transfer rate is negative or not finite";
    }
  }
  for (const ConstantSource& s : sources) {
    if (s.rate.size() != size) return "a source does not match the number of states";
    for (double r : s.rate) {
      if (!Finite(r) || r < 0) return "a source rate is negative or not finite";
    }
    if (!Finite(s.from_d) || std::isnan(s.to_d) || !(s.to_d >= s.from_d)) {
      return "a source ends before it starts";
    }
  }
  for (const Impulse& impulse : impulses) {
    if (impulse.amount.size() != size) return "an impulse does not match the number of states";
    for (double a : impulse.amount) {
      if (!Finite(a) || a < 0) return "an impulse amount is negative or not finite";
    }
    if (!Finite(impulse.at_d) || impulse.at_d < 0)
      return "an impulse time is negative or not finite";
  }
  return CheckTimes(times);
}

void SolveExact(const LinearSystem& system, std::span<const double> initial,
                std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
                std::span<const double> times, const ExactRowSink& sink,
                const ExactOptions& options) {
  const ExactPlan plan(WithoutZeroRates(system), times);
  plan.Solve(WithoutZeroRates(system), initial, sources, impulses, sink, options);
}

ExactSolution SolveExact(const LinearSystem& system, std::span<const double> initial,
                         std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
                         std::span<const double> times) {
  return Collect(system.size, times, [&](const ExactRowSink& sink) {
    SolveExact(system, initial, sources, impulses, times, sink);
  });
}

std::optional<std::string> MoveExact(const LinearSystem& system,
                                     std::span<const std::vector<double>> starts,
                                     std::span<const double> spans,
                                     std::span<const ConstantSource> sources,
                                     std::vector<std::vector<double>>& ends,
                                     const ExactOptions& options) {
  ends.clear();
  if (spans.size() != starts.size()) return "the spans do not match the starts";
  for (std::size_t j = 0; j < starts.size(); ++j) {
    const double times[] = {spans[j]};
    if (auto problem = CheckExactProblem(system, starts[j], sources, {}, times)) return problem;
  }
  if (starts.empty()) return std::nullopt;
  const std::vector<double> times = {*std::max_element(spans.begin(), spans.end())};
  const LinearSystem pruned = WithoutZeroRates(system);
  const std::shared_ptr<const Structure> structure = MakeStructure(pruned, times);
  const BlockPattern& pattern = structure->pattern;
  const Index n = structure->size;
  const Rates rates = MakeRates(*structure, pruned, sources);
  Levels levels(rates, pattern, static_cast<double>(options.memory_bytes), options.threads);

  // The levels start no lower than every start's farthest state needs.
  std::vector<double> reached(static_cast<std::size_t>(n), 0.0);
  for (const std::vector<double>& start : starts) {
    for (Index i = 0; i < n; ++i) reached[i] = std::max(reached[i], start[i]);
  }
  const int low =
      std::max(LowestLevel(rates, pattern, spans), DeepLevel(rates, reached, sources, {}, pattern));
  const std::vector<double> active(sources.size(), 1.0);
  const Index batch = std::max<Index>(
      kMinBatch,
      static_cast<Index>(kBatchBytes / (40.0 * static_cast<double>(std::max<Index>(n, 1)))));
  ends.assign(starts.size(), std::vector<double>(static_cast<std::size_t>(n)));
  Matrix xs, us;
  for (std::size_t first = 0; first < starts.size(); first += static_cast<std::size_t>(batch)) {
    const std::size_t last = std::min(starts.size(), first + static_cast<std::size_t>(batch));
    const auto columns = static_cast<Index>(last - first);
    xs.setZero(n, columns);
    us.setZero(n, columns);
    for (Index j = 0; j < columns; ++j) {
      for (Index i = 0; i < n; ++i) xs(pattern.position[i], j) = starts[first + j][i];
    }
    Propagate(rates, levels, low, active, spans.subspan(first, last - first), xs, us,
              options.threads);
    for (Index j = 0; j < columns; ++j) {
      for (Index i = 0; i < n; ++i) ends[first + j][i] = xs(pattern.position[i], j);
    }
  }
  return std::nullopt;
}

ExactPlan::ExactPlan(const LinearSystem& pattern, std::span<const double> times)
    : structure_(MakeStructure(pattern, times)) {}
ExactPlan::~ExactPlan() = default;
ExactPlan::ExactPlan(const ExactPlan&) = default;
ExactPlan& ExactPlan::operator=(const ExactPlan&) = default;
ExactPlan::ExactPlan(ExactPlan&&) noexcept = default;
ExactPlan& ExactPlan::operator=(ExactPlan&&) noexcept = default;

int ExactPlan::Size() const { return structure_->size; }

std::span<const double> ExactPlan::Times() const { return structure_->times; }

std::optional<std::string> ExactPlan::Check(const LinearSystem& system,
                                            std::span<const double> initial,
                                            std::span<const ConstantSource> sources,
                                            std::span<const Impulse> impulses) const {
  if (auto problem = CheckExactProblem(system, initial, sources, impulses, structure_->times)) {
    return problem;
  }
  if (system.size != structure_->size) return "the number of states is not that of the plan";
  if (Pairs(system.transfers) != structure_->transfers) {
    return "the transfers are not those of the plan";
  }
  if (Pairs(system.gains) != structure_->gains) return "the gains are not those of the plan";
  return std::nullopt;
}

void ExactPlan::Solve(const LinearSystem& system, std::span<const double> initial,
                      std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
                      const ExactRowSink& sink, const ExactOptions& options) const {
  SolveWith(*structure_, system, initial, sources, impulses, sink, options);
}

ExactSolution ExactPlan::Solve(const LinearSystem& system, std::span<const double> initial,
                               std::span<const ConstantSource> sources,
                               std::span<const Impulse> impulses) const {
  return Collect(structure_->size, structure_->times, [&](const ExactRowSink& sink) {
    Solve(system, initial, sources, impulses, sink);
  });
}

}  // namespace zarnel
