#include "solver/exact_solver.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace zarnel {

namespace {

using Matrix = Eigen::MatrixXd;

// Norm of (K + aI) * delta at the base level of the squaring. With this
// norm a Taylor series of degree kTaylorDegree leaves out less than 1e-24
// of the sum (2^31 / 31! * e^2).
constexpr double kTheta = 2.0;
constexpr int kTaylorDegree = 30;
// Powers of the base matrix formed once for the polynomial evaluation.
constexpr int kPowers = 6;
// Strongly connected components are joined into blocks of about this many
// states: smaller blocks would cost more in bookkeeping than they save.
constexpr int kBlockTarget = 48;
// Entries below this are set to 0, so that no arithmetic on subnormal
// numbers slows the squaring down. Far below any amount a model can hold.
constexpr double kFlush = 1e-290;
// Levels of the squaring are kept for reuse while they take at most this
// many bytes.
constexpr double kLevelCacheBytes = 128.0 * 1024 * 1024;
// A series of non-negative terms is summed until a term adds less than
// this fraction of the sum.
constexpr double kSeriesTolerance = 1e-20;

// ---------------------------------------------------------------------------
// Block structure: the states in an order that makes K block lower
// triangular, and which blocks can reach which.

struct Blocks {
  std::vector<int> order;  // order[new state] = state of the problem
  std::vector<int> start;  // block b holds new states start[b] .. start[b + 1] - 1
  // reach[a * count + b]: block b can reach block a (then a >= b).
  std::vector<char> reach;
  int count = 0;

  int Size(int b) const {
    return start[static_cast<std::size_t>(b) + 1] - start[static_cast<std::size_t>(b)];
  }
  int Start(int b) const { return start[static_cast<std::size_t>(b)]; }
  bool Reaches(int from, int to) const {
    return reach[static_cast<std::size_t>(to) * static_cast<std::size_t>(count) +
                 static_cast<std::size_t>(from)] != 0;
  }
};

// Strongly connected components of the transfer graph (Tarjan, without
// recursion), ancestors first.
std::vector<std::vector<int>> Components(int n, const std::vector<std::vector<int>>& out) {
  std::vector<int> index(static_cast<std::size_t>(n), -1);
  std::vector<int> low(static_cast<std::size_t>(n), 0);
  std::vector<char> on_stack(static_cast<std::size_t>(n), 0);
  std::vector<int> stack;
  std::vector<std::vector<int>> components;
  int next_index = 0;
  struct Frame {
    int state;
    std::size_t edge;
  };
  std::vector<Frame> frames;
  for (int root = 0; root < n; ++root) {
    if (index[static_cast<std::size_t>(root)] >= 0) continue;
    frames.push_back({root, 0});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const auto v = static_cast<std::size_t>(frame.state);
      if (frame.edge == 0 && index[v] < 0) {
        index[v] = low[v] = next_index++;
        stack.push_back(frame.state);
        on_stack[v] = 1;
      }
      const std::vector<int>& edges = out[v];
      if (frame.edge < edges.size()) {
        const auto w = static_cast<std::size_t>(edges[frame.edge++]);
        if (index[w] < 0) {
          frames.push_back({static_cast<int>(w), 0});
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      if (low[v] == index[v]) {
        std::vector<int> component;
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[static_cast<std::size_t>(w)] = 0;
          component.push_back(w);
        } while (w != frame.state);
        std::sort(component.begin(), component.end());
        components.push_back(std::move(component));
      }
      const int finished = frame.state;
      frames.pop_back();
      if (!frames.empty()) {
        const auto parent = static_cast<std::size_t>(frames.back().state);
        low[parent] = std::min(low[parent], low[static_cast<std::size_t>(finished)]);
      }
    }
  }
  // Tarjan completes a component after everything it reaches.
  std::reverse(components.begin(), components.end());
  return components;
}

Blocks MakeBlocks(const LinearSystem& system) {
  const int n = system.size;
  std::vector<std::vector<int>> out(static_cast<std::size_t>(n));
  for (const auto* list : {&system.transfers, &system.gains}) {
    for (const LinearSystem::Transfer& t : *list) {
      if (t.rate > 0) out[static_cast<std::size_t>(t.from)].push_back(t.to);
    }
  }
  for (std::vector<int>& edges : out) {
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  }
  Blocks blocks;
  blocks.start.push_back(0);
  std::vector<int> block_of_state(static_cast<std::size_t>(n), 0);
  for (const std::vector<int>& component : Components(n, out)) {
    const int size_now = static_cast<int>(blocks.order.size()) - blocks.start.back();
    if (size_now > 0 && size_now + static_cast<int>(component.size()) > kBlockTarget) {
      blocks.start.push_back(static_cast<int>(blocks.order.size()));
    }
    for (int state : component) {
      block_of_state[static_cast<std::size_t>(state)] = static_cast<int>(blocks.start.size()) - 1;
      blocks.order.push_back(state);
    }
  }
  if (static_cast<int>(blocks.order.size()) > blocks.start.back() || n == 0) {
    blocks.start.push_back(static_cast<int>(blocks.order.size()));
  }
  blocks.count = static_cast<int>(blocks.start.size()) - 1;
  const auto nb = static_cast<std::size_t>(blocks.count);
  blocks.reach.assign(nb * nb, 0);
  std::vector<char> direct(nb * nb, 0);
  for (std::size_t b = 0; b < nb; ++b) direct[b * nb + b] = 1;
  for (const auto* list : {&system.transfers, &system.gains}) {
    for (const LinearSystem::Transfer& t : *list) {
      if (!(t.rate > 0)) continue;
      const auto from = static_cast<std::size_t>(block_of_state[static_cast<std::size_t>(t.from)]);
      const auto to = static_cast<std::size_t>(block_of_state[static_cast<std::size_t>(t.to)]);
      direct[to * nb + from] = 1;
    }
  }
  // Transitive closure in block order: a is reached from b when some block
  // between them that b reaches feeds a directly.
  for (std::size_t a = 0; a < nb; ++a) {
    for (std::size_t b = 0; b <= a; ++b) {
      char reached = a == b ? 1 : 0;
      for (std::size_t k = b; k < a && !reached; ++k) {
        reached = static_cast<char>(direct[a * nb + k] && blocks.reach[k * nb + b]);
      }
      blocks.reach[a * nb + b] = reached;
    }
  }
  return blocks;
}

// C = A * B for matrices of the block pattern (C must not alias A or B).
void BlockProduct(const Blocks& blocks, const Matrix& a, const Matrix& b, Matrix& c) {
  if (blocks.count == 1) {
    c.noalias() = a * b;
    return;
  }
  c.setZero(a.rows(), b.cols());
  for (int i = 0; i < blocks.count; ++i) {
    for (int j = 0; j <= i; ++j) {
      if (!blocks.Reaches(j, i)) continue;
      auto target = c.block(blocks.Start(i), blocks.Start(j), blocks.Size(i), blocks.Size(j));
      for (int k = j; k <= i; ++k) {
        if (!blocks.Reaches(k, i) || !blocks.Reaches(j, k)) continue;
        target.noalias() +=
            a.block(blocks.Start(i), blocks.Start(k), blocks.Size(i), blocks.Size(k)) *
            b.block(blocks.Start(k), blocks.Start(j), blocks.Size(k), blocks.Size(j));
      }
    }
  }
}

// C = A * B for A of the block pattern and any B with A.cols() rows.
void BlockTimesDense(const Blocks& blocks, const Matrix& a, const Matrix& b, Matrix& c) {
  if (blocks.count == 1) {
    c.noalias() = a * b;
    return;
  }
  c.setZero(a.rows(), b.cols());
  for (int i = 0; i < blocks.count; ++i) {
    auto target = c.middleRows(blocks.Start(i), blocks.Size(i));
    for (int k = 0; k <= i; ++k) {
      if (!blocks.Reaches(k, i)) continue;
      target.noalias() +=
          a.block(blocks.Start(i), blocks.Start(k), blocks.Size(i), blocks.Size(k)) *
          b.middleRows(blocks.Start(k), blocks.Size(k));
    }
  }
}

void Flush(Matrix& m) {
  m = m.unaryExpr([](double v) { return v < kFlush ? 0.0 : v; });
}

// ---------------------------------------------------------------------------
// The problem in block order, augmented with the integrals and the sources:
//
//        [ K  0  P ]            [ E    0  G ]
//   Z =  [ I  0  0 ],  e^(Zt) = [ Phi  I  W ],
//        [ 0  0  0 ]            [ 0    0  I ]
//
// E = e^(Kt), Phi = integral of e^(Ks) over 0..t, G = Phi P,
// W = integral of Phi(s) over 0..t times P. The last rows stand for the
// sources: a source's component is 1 while it acts and 0 otherwise.

struct Level {
  double span = 0;             // days: delta * 2^k
  Matrix e;                    // n x n
  Matrix phi;                  // n x n
  Matrix g;                    // n x sources
  Matrix w;                    // n x sources
  std::vector<double> depart;  // 1 - E(i, i): what has left state i, kept exactly
};

struct Prepared {
  int n = 0;
  int sources = 0;
  Blocks blocks;
  std::vector<int> position;    // position[state of the problem] = new state
  std::vector<double> removal;  // per state, per day: loss and transfers out (new order)
  std::vector<std::vector<std::pair<int, double>>> gains;  // gains[to] = (from, rate), new order
  Matrix p;                                                // n x sources: source rates, new order
  double alpha = 0;                                        // largest removal rate
  double delta = 1;                                        // days: span of level 0
  bool conservative = false;  // no gains: what a state passes on, it loses
  std::vector<double> loss;   // per state, per day: what leaves the system
};

Prepared Prepare(const LinearSystem& system, std::span<const ConstantSource> sources) {
  Prepared prepared;
  const int n = system.size;
  prepared.n = n;
  prepared.sources = static_cast<int>(sources.size());
  prepared.blocks = MakeBlocks(system);
  prepared.position.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    prepared
        .position[static_cast<std::size_t>(prepared.blocks.order[static_cast<std::size_t>(i)])] = i;
  }
  prepared.removal.assign(static_cast<std::size_t>(n), 0);
  prepared.loss.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(prepared.position[static_cast<std::size_t>(i)]);
    prepared.loss[k] = system.loss[static_cast<std::size_t>(i)];
    prepared.removal[k] = prepared.loss[k];
  }
  prepared.gains.assign(static_cast<std::size_t>(n), {});
  for (const LinearSystem::Transfer& t : system.transfers) {
    if (!(t.rate > 0)) continue;
    const int from = prepared.position[static_cast<std::size_t>(t.from)];
    const int to = prepared.position[static_cast<std::size_t>(t.to)];
    prepared.gains[static_cast<std::size_t>(to)].emplace_back(from, t.rate);
    prepared.removal[static_cast<std::size_t>(from)] += t.rate;
  }
  for (const LinearSystem::Transfer& t : system.gains) {
    if (!(t.rate > 0)) continue;
    const int from = prepared.position[static_cast<std::size_t>(t.from)];
    const int to = prepared.position[static_cast<std::size_t>(t.to)];
    prepared.gains[static_cast<std::size_t>(to)].emplace_back(from, t.rate);
  }
  prepared.conservative = system.gains.empty();
  prepared.p = Matrix::Zero(n, prepared.sources);
  for (int s = 0; s < prepared.sources; ++s) {
    for (int i = 0; i < n; ++i) {
      prepared.p(prepared.position[static_cast<std::size_t>(i)], s) =
          sources[static_cast<std::size_t>(s)].rate[static_cast<std::size_t>(i)];
    }
  }

  for (double removal : prepared.removal) prepared.alpha = std::max(prepared.alpha, removal);

  // Level 0 spans delta days with |(K + aI) delta|_1 = kTheta.
  double norm = 0;
  std::vector<double> column(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    column[static_cast<std::size_t>(i)] +=
        prepared.alpha - prepared.removal[static_cast<std::size_t>(i)];
    for (const auto& [from, rate] : prepared.gains[static_cast<std::size_t>(i)]) {
      column[static_cast<std::size_t>(from)] += rate;
    }
  }
  for (double c : column) norm = std::max(norm, c);
  // The norm is at least a, except when the fastest removal is all there is.
  norm = std::max(norm, prepared.alpha);
  prepared.delta = norm > 0 ? kTheta / norm : 1.0;
  return prepared;
}

// Puts back what the rounding of entries near 1 loses: the diagonal from
// the exactly kept departures, and (for conservative systems) each
// column's total from the amount that has left the system, loss^T Phi.
void Restore(const Prepared& prepared, Level& level) {
  const int n = prepared.n;
  for (int i = 0; i < n; ++i) {
    double& depart = level.depart[static_cast<std::size_t>(i)];
    if (depart < 0.5) {
      level.e(i, i) = 1 - depart;
    } else {
      depart = 1 - level.e(i, i);
    }
  }
  if (!prepared.conservative) return;
  for (int j = 0; j < n; ++j) {
    double left = 0;  // amount that has left the system, of a unit in j
    for (int i = 0; i < n; ++i)
      left += prepared.loss[static_cast<std::size_t>(i)] * level.phi(i, j);
    if (!(left < 0.5)) continue;
    const double depart = level.depart[static_cast<std::size_t>(j)];
    auto col = level.e.col(j);
    if (depart < 0.5) {
      // The diagonal is exact; the rest of the column holds what departed
      // and stayed in the system.
      const double moved = depart - left;
      const double others = col.sum() - col(j);
      if (moved > 0.5 * depart && others > 0) {
        const double scale = moved / others;
        const double diagonal = col(j);
        col *= scale;
        col(j) = diagonal;
      }
    } else {
      const double total = col.sum();
      if (total > 0) {
        col *= (1 - left) / total;
        level.depart[static_cast<std::size_t>(j)] = 1 - col(j);
      }
    }
  }
}

// 1/k! for k = 0..count-1.
std::vector<long double> InverseFactorials(int count) {
  std::vector<long double> f(static_cast<std::size_t>(count));
  long double v = 1;
  for (int k = 0; k < count; ++k) {
    if (k > 0) v /= k;
    f[static_cast<std::size_t>(k)] = v;
  }
  return f;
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
// Paterson-Stockmeyer with shared powers of A.
Level BaseLevel(const Prepared& prepared) {
  const int n = prepared.n;
  const Blocks& blocks = prepared.blocks;
  const double delta = prepared.delta;
  const long double x = static_cast<long double>(prepared.alpha) * delta;

  Matrix a = Matrix::Zero(n, n);
  for (int i = 0; i < n; ++i) {
    a(i, i) = (prepared.alpha - prepared.removal[static_cast<std::size_t>(i)]) * delta;
    for (const auto& [from, rate] : prepared.gains[static_cast<std::size_t>(i)]) {
      a(i, from) += rate * delta;
    }
  }

  const int terms = kTaylorDegree + 1;
  const std::vector<long double> inverse_factorial = InverseFactorials(terms);
  const long double damp = std::exp(-x);
  std::vector<double> ce(static_cast<std::size_t>(terms));
  std::vector<double> cphi(static_cast<std::size_t>(terms));
  std::vector<double> cpsi(static_cast<std::size_t>(terms));
  for (int k = 0; k < terms; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    ce[kk] = static_cast<double>(damp * inverse_factorial[kk]);
    cphi[kk] = static_cast<double>(static_cast<long double>(delta) * damp *
                                   PositiveSeries(x, k + 1, [](int) { return 1.0L; }));
    cpsi[kk] = static_cast<double>(static_cast<long double>(delta) * delta * damp *
                                   PositiveSeries(x, k + 2, [](int j) { return j + 1.0L; }));
  }

  // Powers A^0 .. A^kPowers.
  std::vector<Matrix> power(kPowers + 1);
  power[0] = Matrix::Identity(n, n);
  power[1] = a;
  for (int k = 2; k <= kPowers; ++k)
    BlockProduct(blocks, power[static_cast<std::size_t>(k - 1)], a,
                 power[static_cast<std::size_t>(k)]);
  const Matrix& top = power[kPowers];

  auto evaluate = [&](const std::vector<double>& c) {
    // sum_k c_k A^k = sum_i (A^q)^i B_i with B_i = sum_{r<q} c_{iq+r} A^r.
    const int chunks = (terms + kPowers - 1) / kPowers;
    Matrix result = Matrix::Zero(n, n);
    Matrix scratch(n, n);
    for (int i = chunks - 1; i >= 0; --i) {
      if (i != chunks - 1) {
        BlockProduct(blocks, result, top, scratch);
        result.swap(scratch);
      }
      for (int r = 0; r < kPowers; ++r) {
        const int k = i * kPowers + r;
        if (k >= terms) break;
        result += c[static_cast<std::size_t>(k)] * power[static_cast<std::size_t>(r)];
      }
    }
    return result;
  };

  Level level;
  level.span = delta;
  level.e = evaluate(ce);
  level.phi = evaluate(cphi);
  const Matrix psi = evaluate(cpsi);
  BlockTimesDense(blocks, level.phi, prepared.p, level.g);
  BlockTimesDense(blocks, psi, prepared.p, level.w);

  // What has left state i: 1 - E(i, i) = removal(i) Phi(i, i) - what came
  // back, from the identity E = I + K Phi.
  level.depart.assign(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    double back = 0;
    for (const auto& [from, rate] : prepared.gains[static_cast<std::size_t>(i)]) {
      back += rate * level.phi(from, i);
    }
    level.depart[static_cast<std::size_t>(i)] =
        prepared.removal[static_cast<std::size_t>(i)] * level.phi(i, i) - back;
  }
  Restore(prepared, level);
  return level;
}

Level Square(const Prepared& prepared, const Level& level) {
  const int n = prepared.n;
  const Blocks& blocks = prepared.blocks;
  Level next;
  next.span = level.span * 2;
  BlockProduct(blocks, level.e, level.e, next.e);
  BlockProduct(blocks, level.phi, level.e, next.phi);
  next.phi += level.phi;
  BlockTimesDense(blocks, level.e, level.g, next.g);
  next.g += level.g;
  BlockTimesDense(blocks, level.phi, level.g, next.w);
  next.w += 2 * level.w;
  // 1 - (E^2)(i, i) = d (2 - d) - sum over k != i of E(i, k) E(k, i), where
  // only states of i's own block can lead back to i.
  next.depart.assign(static_cast<std::size_t>(n), 0);
  for (int b = 0; b < blocks.count; ++b) {
    for (int i = blocks.Start(b); i < blocks.Start(b) + blocks.Size(b); ++i) {
      double back = 0;
      for (int k = blocks.Start(b); k < blocks.Start(b) + blocks.Size(b); ++k) {
        if (k != i) back += level.e(i, k) * level.e(k, i);
      }
      const double d = level.depart[static_cast<std::size_t>(i)];
      next.depart[static_cast<std::size_t>(i)] = d * (2 - d) - back;
    }
  }
  Flush(next.e);
  Flush(next.phi);
  Flush(next.g);
  Flush(next.w);
  Restore(prepared, next);
  return next;
}

// The levels 0, 1, 2, ...: level k spans delta * 2^k days. Levels are made
// by squaring the one below; they are kept while they fit the cache, and
// made again from the top kept level when asked for once more.
class Levels {
 public:
  explicit Levels(const Prepared& prepared) : prepared_(prepared) {
    const double n = prepared.n;
    const double bytes = (2 * n * n + 2 * n * prepared.sources) * sizeof(double);
    cache_limit_ =
        static_cast<int>(std::min(4096.0, std::floor(kLevelCacheBytes / std::max(bytes, 1.0))));
  }

  const Level& Get(int k) {
    if (k < Cached()) return cached_[static_cast<std::size_t>(k)];
    if (current_index_ < 0 || current_index_ > k) {
      // Square up from the top kept level, or from the base.
      if (Cached() > 0) {
        current_index_ = Cached() - 1;
      } else {
        current_index_ = 0;
        Keep(BaseLevel(prepared_));
      }
    }
    while (current_index_ < k) {
      Level next = Square(prepared_, At(current_index_));
      ++current_index_;
      Keep(std::move(next));
    }
    return At(k);
  }

 private:
  int Cached() const { return static_cast<int>(cached_.size()); }
  // Level k, which is kept or the one being squared up.
  const Level& At(int k) const {
    return k < Cached() ? cached_[static_cast<std::size_t>(k)] : current_;
  }
  // Takes the level current_index_: kept while the cache has room.
  void Keep(Level&& level) {
    if (current_index_ == Cached() && Cached() < cache_limit_) {
      cached_.push_back(std::move(level));
    } else {
      current_ = std::move(level);
    }
  }

  const Prepared& prepared_;
  std::vector<Level> cached_;
  Level current_;
  int current_index_ = -1;
  int cache_limit_ = 0;
};

// ---------------------------------------------------------------------------
// Propagation of states.

// The states and integrals of several points in time, one per column.
struct Columns {
  Matrix x;  // n x points
  Matrix u;  // n x points
};

// e^(Z rho) applied to one column for rho < delta, by the Taylor series of
// the non-negative (Z + aI) rho: every term is non-negative.
void ApplyRemainder(const Prepared& prepared, const std::vector<double>& active, double rho,
                    Eigen::Ref<Eigen::VectorXd> x, Eigen::Ref<Eigen::VectorXd> u) {
  if (rho <= 0) return;
  const int n = prepared.n;
  const double alpha = prepared.alpha;
  Eigen::VectorXd source = Eigen::VectorXd::Zero(n);
  for (int s = 0; s < prepared.sources; ++s) {
    if (active[static_cast<std::size_t>(s)] != 0) source += prepared.p.col(s);
  }
  // Terms of the series for the three parts: states, integrals, sources.
  Eigen::VectorXd tx = x;
  Eigen::VectorXd tu = Eigen::VectorXd::Zero(n);
  double tc = 1;  // the sources' part of the term: (a rho)^k / k!
  Eigen::VectorXd sx = tx;
  Eigen::VectorXd su = tu;
  Eigen::VectorXd nx(n);
  Eigen::VectorXd nu(n);
  for (int k = 1; k < 2000; ++k) {
    for (int i = 0; i < n; ++i) {
      double v = (alpha - prepared.removal[static_cast<std::size_t>(i)]) * tx(i);
      for (const auto& [from, rate] : prepared.gains[static_cast<std::size_t>(i)])
        v += rate * tx(from);
      nx(i) = (v + tc * source(i)) * rho / k;
      nu(i) = (tx(i) + alpha * tu(i)) * rho / k;
    }
    tc = tc * alpha * rho / k;
    tx.swap(nx);
    tu.swap(nu);
    sx += tx;
    su += tu;
    const double added = tx.sum() + tu.sum();
    if (k > 2 * kTheta && added <= kSeriesTolerance * (sx.sum() + su.sum())) break;
    if (added == 0 && tc == 0) break;
  }
  const double damp = std::exp(-alpha * rho);
  x = damp * sx;
  u += damp * su;
}

// Moves the points from one common start to their times: point j by
// spans[j] days. The sources in `active` act throughout.
void Propagate(const Prepared& prepared, Levels& levels, const std::vector<double>& active,
               const std::vector<double>& spans, Columns& columns) {
  const int points = static_cast<int>(spans.size());
  if (points == 0) return;
  const double delta = prepared.delta;
  // Each span as a sum of level spans delta * 2^k plus a remainder below
  // delta. Taken greedily from the top, every subtraction is exact.
  std::vector<std::vector<int>> uses(static_cast<std::size_t>(points));
  int top = -1;
  for (int j = 0; j < points; ++j) {
    double left = spans[static_cast<std::size_t>(j)];
    if (left >= delta) {
      const int k = std::max(0, static_cast<int>(std::floor(std::log2(left / delta))) + 1);
      for (int level = k; level >= 0; --level) {
        const double span = std::ldexp(delta, level);
        if (left >= span) {
          left -= span;
          uses[static_cast<std::size_t>(j)].push_back(level);
          top = std::max(top, level);
        }
      }
    }
    ApplyRemainder(prepared, active, left, columns.x.col(j), columns.u.col(j));
  }
  Eigen::VectorXd c = Eigen::VectorXd::Zero(prepared.sources);
  for (int s = 0; s < prepared.sources; ++s) c(s) = active[static_cast<std::size_t>(s)];
  Matrix gx;
  Matrix phix;
  for (int k = 0; k <= top; ++k) {
    std::vector<int> members;
    for (int j = 0; j < points; ++j) {
      const std::vector<int>& used = uses[static_cast<std::size_t>(j)];
      if (std::find(used.begin(), used.end(), k) != used.end()) members.push_back(j);
    }
    if (members.empty()) continue;
    const Level& level = levels.Get(k);
    const int m = static_cast<int>(members.size());
    Matrix x(prepared.n, m);
    for (int j = 0; j < m; ++j) x.col(j) = columns.x.col(members[static_cast<std::size_t>(j)]);
    BlockTimesDense(prepared.blocks, level.e, x, gx);
    BlockTimesDense(prepared.blocks, level.phi, x, phix);
    const Eigen::VectorXd gc = level.g * c;
    const Eigen::VectorXd wc = level.w * c;
    for (int j = 0; j < m; ++j) {
      const int point = members[static_cast<std::size_t>(j)];
      columns.x.col(point) = gx.col(j) + gc;
      columns.u.col(point) += phix.col(j) + wc;
    }
  }
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

std::optional<std::string> CheckExactProblem(const LinearSystem& system,
                                             std::span<const double> initial,
                                             std::span<const ConstantSource> sources,
                                             std::span<const Impulse> impulses,
                                             std::span<const double> times) {
  const int n = system.size;
  const auto size = static_cast<std::size_t>(n);
  if (n < 0) return "the number of states is negative";
  if (system.loss.size() != size) return "the loss rates do not match the number of states";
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
      if (t.from < 0 || t.from >= n || t.to < 0 || t.to >= n) {
        return "a transfer names a state out of range";
      }
      if (t.from == t.to) return "a transfer from state " + std::to_string(t.from) + " to itself";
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
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!Finite(times[i]) || times[i] < 0) return "a time is negative or not finite";
    if (i > 0 && times[i] < times[i - 1]) return "the times are not in ascending order";
  }
  return std::nullopt;
}

ExactSolution SolveExact(const LinearSystem& system, std::span<const double> initial,
                         std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
                         std::span<const double> times) {
  const int n = system.size;
  ExactSolution solution;
  solution.size = n;
  solution.times.assign(times.begin(), times.end());
  solution.amount.assign(times.size() * static_cast<std::size_t>(n), 0);
  solution.integral.assign(times.size() * static_cast<std::size_t>(n), 0);
  if (times.empty()) return solution;

  const Prepared prepared = Prepare(system, sources);
  Levels levels(prepared);
  const auto& position = prepared.position;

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

  Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
  Eigen::VectorXd u = Eigen::VectorXd::Zero(n);
  for (int i = 0; i < n; ++i)
    x(position[static_cast<std::size_t>(i)]) = initial[static_cast<std::size_t>(i)];
  std::vector<double> active(sources.size(), 0);

  // The state at `t` as the start of the next stretch: impulses at t are
  // added, sources acting from t on are switched on.
  auto arrive = [&](double t) {
    for (const Impulse& impulse : impulses) {
      if (impulse.at_d != t) continue;
      for (int i = 0; i < n; ++i) {
        x(position[static_cast<std::size_t>(i)]) += impulse.amount[static_cast<std::size_t>(i)];
      }
    }
    for (std::size_t s = 0; s < sources.size(); ++s) {
      active[s] = sources[s].from_d <= t && t < sources[s].to_d ? 1.0 : 0.0;
    }
  };
  auto record = [&](std::size_t index, const Eigen::VectorXd& xs, const Eigen::VectorXd& us) {
    for (int i = 0; i < n; ++i) {
      const std::size_t slot = index * static_cast<std::size_t>(n) + static_cast<std::size_t>(i);
      solution.amount[slot] = xs(position[static_cast<std::size_t>(i)]);
      solution.integral[slot] = us(position[static_cast<std::size_t>(i)]);
    }
  };

  arrive(0);
  std::size_t next_time = 0;
  while (next_time < times.size() && times[next_time] == 0) record(next_time++, x, u);
  double start = 0;
  std::size_t next_event = 0;
  while (next_time < times.size()) {
    const double end =
        next_event < events.size() ? events[next_event] : std::numeric_limits<double>::infinity();
    // The requested times in (start, end], and the end itself.
    std::vector<std::size_t> wanted;
    while (next_time < times.size() && times[next_time] <= end) wanted.push_back(next_time++);
    std::vector<double> spans;
    for (std::size_t index : wanted) spans.push_back(times[index] - start);
    const bool finite_end = std::isfinite(end);
    if (finite_end) spans.push_back(end - start);
    Columns columns;
    columns.x = x.replicate(1, static_cast<Eigen::Index>(spans.size()));
    columns.u = u.replicate(1, static_cast<Eigen::Index>(spans.size()));
    Propagate(prepared, levels, active, spans, columns);
    if (finite_end) {
      x = columns.x.col(static_cast<Eigen::Index>(spans.size()) - 1);
      u = columns.u.col(static_cast<Eigen::Index>(spans.size()) - 1);
      arrive(end);
      start = end;
      ++next_event;
    }
    for (std::size_t j = 0; j < wanted.size(); ++j) {
      const std::size_t index = wanted[j];
      if (finite_end && times[index] == end) {
        record(index, x, u);  // after what arrives at that moment
      } else {
        record(index, columns.x.col(static_cast<Eigen::Index>(j)),
               columns.u.col(static_cast<Eigen::Index>(j)));
      }
    }
  }
  return solution;
}

}  // namespace zarnel
