/*
 * Orders states so that each strongly connected component of the transfer graph comes before those
 * it reaches, cuts the order into tiles, and packs matrices as the tiles (to, from) where `from`
 * reaches `to`. MakeBlockPattern builds all the tables that Packed and the products read. A Packed
 * keeps a pointer to its pattern, which must outlive it, and Multiply and Apply hand their
 * per-tile jobs to ForEach.
 */
#include "solver/exact_blocks.h"

#include <algorithm>

#include "solver/parallel.h"

namespace zarnel::exact {

namespace {

// Work (multiply-adds) below which threads cost more than they save. The
// first threaded call loads TBB and starts its thread pool, which costs as much as some
// 4e6 multiply-adds (measured: a process that starts TBB's pool for one
// trivial loop takes 8.6 ms longer, at 2.2 ns per multiply-add); below
// that, a model of a few dozen states paid more for the pool than its whole
// solution cost.
constexpr double kThreadedWork = 4e6;

// Strongly connected components (Tarjan 1972, without recursion), each
// completed after everything it reaches; returned ancestors first.
std::vector<std::vector<Index>> Components(Index n, const std::vector<std::vector<Index>>& out) {
  std::vector<Index> index(n, -1);
  std::vector<Index> low(n, 0);
  std::vector<char> on_stack(n, 0);
  std::vector<Index> stack;
  std::vector<std::vector<Index>> components;
  Index next_index = 0;
  // An explicit call stack: each frame is a state and the index of its next out-edge.
  struct Frame {
    Index state;
    std::size_t edge;
  };
  std::vector<Frame> frames;
  for (Index root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    frames.push_back({root, 0});
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Index v = frame.state;
      if (frame.edge == 0 && index[v] < 0) {
        index[v] = low[v] = next_index++;
        stack.push_back(v);
        on_stack[v] = 1;
      }
      const std::vector<Index>& edges = out[v];
      // One edge per pass: an unvisited target is pushed and finished first, as a recursive call
      // would be; a target still on the stack lowers low[v].
      if (frame.edge < edges.size()) {
        const Index w = edges[frame.edge++];
        if (index[w] < 0) {
          frames.push_back({w, 0});
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // All edges are done: when nothing below v reached an earlier state, v roots a component,
      // which lies on the stack from v up.
      if (low[v] == index[v]) {
        std::vector<Index> component;
        Index w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[w] = 0;
          component.push_back(w);
        } while (w != v);
        std::sort(component.begin(), component.end());
        components.push_back(std::move(component));
      }
      // Passes v's low value up to its caller, as the recursion's return would.
      frames.pop_back();
      if (!frames.empty()) {
        const Index parent = frames.back().state;
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  // Tarjan finishes a component only after all the components it reaches, so reversing puts each
  // one before those it leads to.
  std::reverse(components.begin(), components.end());
  return components;
}

}  // namespace

BlockPattern MakeBlockPattern(Index n, const std::vector<std::pair<Index, Index>>& edges,
                              Index tile_target) {
  std::vector<std::vector<Index>> out(n);
  for (const auto& [from, to] : edges) out[from].push_back(to);
  for (std::vector<Index>& list : out) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  BlockPattern p;
  p.n = n;
  p.start.push_back(0);
  p.cycle_begin.assign(n, 0);
  p.cycle_end.assign(n, 0);
  // Tiles that belong to one cut component reach each other both ways.
  std::vector<std::pair<Index, Index>> cut;  // tile ranges [first, last)
  // Adds a bound only when the open tile holds states, so no tile is empty.
  auto close_tile = [&] {
    if (static_cast<Index>(p.order.size()) > p.start.back())
      p.start.push_back(static_cast<Index>(p.order.size()));
  };
  for (const std::vector<Index>& component : Components(n, out)) {
    const auto size = static_cast<Index>(component.size());
    const Index open = static_cast<Index>(p.order.size()) - p.start.back();
    if (size > tile_target) {
      close_tile();
      const Index first_tile = static_cast<Index>(p.start.size()) - 1;
      // A large component is split into ceil(size / tile_target) tiles, with a bound after state k
      // where (k + 1) * pieces / size steps up: size 100 with target 48 gives bounds after k = 33
      // and 66, so tiles of 34, 33 and 33 states.
      const Index pieces = (size + tile_target - 1) / tile_target;
      const Index begin = static_cast<Index>(p.order.size());
      for (Index k = 0; k < size; ++k) {
        p.order.push_back(component[k]);
        if (k + 1 < size && (k + 1) * pieces / size != k * pieces / size) close_tile();
      }
      close_tile();
      const Index end = static_cast<Index>(p.order.size());
      // Each state of the component can lead back to any other, so its cycle range spans all the
      // component's tiles.
      for (Index s = begin; s < end; ++s) {
        p.cycle_begin[s] = begin;
        p.cycle_end[s] = end;
      }
      cut.emplace_back(first_tile, static_cast<Index>(p.start.size()) - 1);
      continue;
    }
    // Small components are never split: one that would push the open tile past tile_target starts
    // a new tile (with target 48, 40 open states plus a component of 10 closes the tile first).
    if (open > 0 && open + size > tile_target) close_tile();
    for (Index state : component) p.order.push_back(state);
  }
  close_tile();
  p.tiles = static_cast<Index>(p.start.size()) - 1;
  p.tile_of.assign(n, 0);
  for (Index t = 0; t < p.tiles; ++t) {
    for (Index s = p.Start(t); s < p.Start(t + 1); ++s) {
      p.tile_of[s] = t;
      if (p.cycle_end[s] == 0) {  // not part of a cut component: its own tile
        p.cycle_begin[s] = p.Start(t);
        p.cycle_end[s] = p.Start(t + 1);
      }
    }
  }
  p.position.assign(n, 0);
  for (Index i = 0; i < n; ++i) p.position[p.order[i]] = i;

  // Which tiles reach which: breadth first over the tiles' direct links.
  const Index nt = p.tiles;
  std::vector<std::vector<Index>> next(nt);
  for (const auto& [from, to] : edges)
    next[p.tile_of[p.position[from]]].push_back(p.tile_of[p.position[to]]);
  // Inside a cut component every tile reaches every other, whatever the edges between them.
  for (const auto& [first, last] : cut) {
    for (Index a = first; a < last; ++a) {
      for (Index b = first; b < last; ++b) next[a].push_back(b);
    }
  }
  std::vector<char> reach(nt * nt, 0);  // reach[to * nt + from]
  std::vector<Index> queue;
  for (Index from = 0; from < nt; ++from) {
    queue.assign(1, from);
    reach[from * nt + from] = 1;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      for (Index to : next[queue[q]]) {
        if (reach[to * nt + from]) continue;
        reach[to * nt + from] = 1;
        queue.push_back(to);
      }
    }
  }
  p.id.assign(nt * nt, -1);
  p.in_row.assign(nt, {});
  p.in_col.assign(nt, {});
  // Stored tiles take consecutive offsets in (to, from) order; each diagonal tile is stored, since
  // every tile reaches itself.
  for (Index to = 0; to < nt; ++to) {
    for (Index from = 0; from < nt; ++from) {
      if (!reach[to * nt + from]) continue;
      const auto s = static_cast<Index>(p.stored.size());
      p.id[to * nt + from] = s;
      p.stored.push_back({to, from, p.values});
      p.values += p.Size(to) * p.Size(from);
      p.apply_work += static_cast<double>(p.Size(to)) * static_cast<double>(p.Size(from));
      p.in_row[to].push_back(s);
      p.in_col[from].push_back(s);
    }
  }
  for (std::vector<Index>& list : p.in_col) {
    std::sort(list.begin(), list.end(),
              [&](Index a, Index b) { return p.stored[a].to < p.stored[b].to; });
  }
  p.term_start.push_back(0);
  // For a stored c = (to, from), each stored (to, k) in row to pairs with (k, from) when that is
  // stored; in_row's order by from makes k ascend.
  for (const BlockPattern::Tile& c : p.stored) {
    for (Index a : p.in_row[c.to]) {
      const Index k = p.stored[a].from;
      const Index b = p.Id(k, c.from);
      if (b < 0) continue;
      p.terms.emplace_back(a, b);
      p.product_work += static_cast<double>(p.Size(c.to)) * static_cast<double>(p.Size(k)) *
                        static_cast<double>(p.Size(c.from));
    }
    p.term_start.push_back(static_cast<Index>(p.terms.size()));
  }
  return p;
}

void ForEach(Index count, double work, int threads, const std::function<void(Index)>& body) {
  // Small jobs run on one thread, so the pool is not started for them.
  if (work < kThreadedWork) threads = 1;
  RunInParallel(count, threads, body);
}

double Packed::At(Index i, Index j) const {
  const BlockPattern& p = *pattern_;
  const Index s = p.Id(p.tile_of[i], p.tile_of[j]);
  if (s < 0) return 0;
  return Tile(s)(i - p.Start(p.tile_of[i]), j - p.Start(p.tile_of[j]));
}

double& Packed::Ref(Index i, Index j) {
  const BlockPattern& p = *pattern_;
  const Index s = p.Id(p.tile_of[i], p.tile_of[j]);
  const BlockPattern::Tile& t = p.stored[s];
  // Column-major: a tile of 48 rows holds local entry (3, 2) at offset + 2 * 48 + 3.
  return data_[t.offset + (j - p.Start(t.from)) * p.Size(t.to) + (i - p.Start(t.to))];
}

void Multiply(const Packed& a, const Packed& b, Packed& c, int threads) {
  const BlockPattern& p = a.Pattern();
  // One job per stored tile of c, which it clears and then sums its terms into; a, b and c are
  // read by the same stored indices, so they must share the pattern.
  ForEach(static_cast<Index>(p.stored.size()), p.product_work, threads, [&](Index s) {
    auto target = c.Tile(s);
    target.setZero();
    for (Index k = p.term_start[s]; k < p.term_start[s + 1]; ++k) {
      target.noalias() += a.Tile(p.terms[k].first) * b.Tile(p.terms[k].second);
    }
  });
}

void Apply(const Packed& a, const Matrix& x, Matrix& y, int threads) {
  const BlockPattern& p = a.Pattern();
  // y takes x's shape; each job writes only the rows of tile t.
  y.resize(x.rows(), x.cols());
  ForEach(p.tiles, p.apply_work * static_cast<double>(x.cols()), threads, [&](Index t) {
    auto target = y.middleRows(p.Start(t), p.Size(t));
    target.setZero();
    for (Index s : p.in_row[t]) {
      const Index from = p.stored[s].from;
      target.noalias() += a.Tile(s) * x.middleRows(p.Start(from), p.Size(from));
    }
  });
}

void AddIdentity(Packed& a, double s) {
  const BlockPattern& p = a.Pattern();
  for (Index t = 0; t < p.tiles; ++t) a.Tile(p.Id(t, t)).diagonal().array() += s;
}

}  // namespace zarnel::exact
