// Block-sparse matrices for the exact solver: the states in the order of
// the strongly connected components of the transfer graph, cut into tiles,
// and matrices that store only the tiles (to, from) where `from` can reach
// `to` (everything else of the exponential and its integrals is 0).
#pragma once

#include <Eigen/Dense>
#include <functional>
#include <utility>
#include <vector>

namespace zarnel::exact {

using Index = Eigen::Index;
using Matrix = Eigen::MatrixXd;

// The states in block order and the tiles that can be non-zero.
struct BlockPattern {
  // A stored tile: rows of tile `to`, columns of tile `from`, at `offset`
  // in the packed data (column-major).
  struct Tile {
    Index to = 0;
    Index from = 0;
    Index offset = 0;
  };

  Index n = 0;                  // states
  std::vector<Index> order;     // order[new state] = state of the problem
  std::vector<Index> position;  // position[state of the problem] = new state
  std::vector<Index> start;     // tile t holds new states start[t] .. start[t + 1] - 1
  std::vector<Index> tile_of;   // per new state
  // Per new state: the states that can lead back to it lie in
  // [cycle_begin, cycle_end) (its strongly connected component's tiles).
  std::vector<Index> cycle_begin;
  std::vector<Index> cycle_end;
  Index tiles = 0;
  std::vector<Index> id;                   // tiles x tiles (to * tiles + from): stored tile or -1
  std::vector<Tile> stored;                // ordered by (to, from)
  std::vector<std::vector<Index>> in_row;  // per tile `to`: its stored tiles, by `from`
  std::vector<std::vector<Index>> in_col;  // per tile `from`: its stored tiles, by `to`
  // The terms of one tile of a product: for stored tile c, the pairs (a, b)
  // of stored tiles (to, k) and (k, from), k ascending, are
  // terms[term_start[c]] .. terms[term_start[c + 1] - 1].
  std::vector<Index> term_start;
  std::vector<std::pair<Index, Index>> terms;
  Index values = 0;         // doubles in a packed matrix
  double product_work = 0;  // multiply-adds of one product of packed matrices
  double apply_work = 0;    // multiply-adds of a packed matrix times one vector

  Index Size(Index t) const { return start[t + 1] - start[t]; }
  Index Start(Index t) const { return start[t]; }
  Index Id(Index to, Index from) const { return id[to * tiles + from]; }
};

// The pattern for `n` states and the edges (from, to) of the problem's
// numbering; strongly connected components of up to `tile_target` states
// are grouped into tiles of about that many, larger ones cut into tiles of
// that many.
BlockPattern MakeBlockPattern(Index n, const std::vector<std::pair<Index, Index>>& edges,
                              Index tile_target);

// Runs body(i) for i = 0 .. count - 1, on up to `threads` threads (0: all)
// when `work` (multiply-adds) makes that worth it. Each i must write only
// its own results, so that the results do not depend on the threads.
void ForEach(Index count, double work, int threads, const std::function<void(Index)>& body);

// A matrix of the pattern's tiles.
class Packed {
 public:
  Packed() = default;
  explicit Packed(const BlockPattern& pattern) : pattern_(&pattern), data_(pattern.values, 0.0) {}

  Eigen::Map<Matrix> Tile(Index stored) {
    const BlockPattern::Tile& t = pattern_->stored[stored];
    return {data_.data() + t.offset, pattern_->Size(t.to), pattern_->Size(t.from)};
  }
  Eigen::Map<const Matrix> Tile(Index stored) const {
    const BlockPattern::Tile& t = pattern_->stored[stored];
    return {data_.data() + t.offset, pattern_->Size(t.to), pattern_->Size(t.from)};
  }
  // Entry (i, j) of new states; 0 outside the stored tiles.
  double At(Index i, Index j) const;
  // Entry (i, j), which must lie in a stored tile.
  double& Ref(Index i, Index j);
  std::vector<double>& Data() { return data_; }
  const std::vector<double>& Data() const { return data_; }
  const BlockPattern& Pattern() const { return *pattern_; }
  bool Empty() const { return pattern_ == nullptr; }

 private:
  const BlockPattern* pattern_ = nullptr;
  std::vector<double> data_;
};

// c = a * b (c must not be a or b).
void Multiply(const Packed& a, const Packed& b, Packed& c, int threads);
// y = a * x for x with n rows (y must not be x).
void Apply(const Packed& a, const Matrix& x, Matrix& y, int threads);
// a += s * I.
void AddIdentity(Packed& a, double s);

}  // namespace zarnel::exact
