// The exact solution of a linear first-order compartment system
//
//   dx/dt = K x + p(t),   x(0) = x0,
//
// where K holds first-order transfers between states (off the diagonal,
// rates per day, >= 0) and each state's total removal rate on the diagonal,
// p(t) is a sum of constant sources, each acting over an interval of time,
// and impulses add amounts to the states at given times. The solution gives
// every state and its time integral (for the numbers of nuclear
// transformations) at the requested times.
//
// Method. The state and its integral at t are the action of the exponential
// of the system augmented with the integrals and the sources (Van Loan 1978,
// "Computing integrals involving the matrix exponential", IEEE Trans.
// Automat. Control 23(3):395-404) on the state at the start.
//
// - No cancellation. K is a Metzler matrix (non-negative off the diagonal),
//   so e^(K t) = e^(-a t) e^((K + a I) t) with K + a I >= 0 for a at least
//   the largest removal rate. A Taylor series of a non-negative matrix, and
//   products of non-negative matrices, add only non-negative numbers, so
//   every entry keeps its relative accuracy however small it is (Xue and
//   Ye 2008, "Entrywise relative perturbation bounds for exponentials of
//   essentially non-negative matrices", Numer. Math. 110:393-403; Shao, Gao
//   and Xue 2014, "Aggressively truncated Taylor series method for
//   accurate computation of exponentials of essentially nonnegative
//   matrices", SIAM J. Matrix Anal. Appl. 35(2):317-338). Repeated rates, closed
//   loops and states without outflow need no special case (no
//   eigendecomposition is used).
// - Block order. The states are ordered by the strongly connected components
//   of the transfer graph (Tarjan 1972, "Depth-first search and linear graph
//   algorithms", SIAM J. Comput. 1(2):146-160), which makes K block lower
//   triangular; small components are grouped and large ones cut into tiles
//   of a few dozen states. Only the tiles that one tile can reach are ever
//   stored or multiplied: the matrices are block sparse.
// - Scaling and squaring (Higham 2005, "The scaling and squaring method for
//   the matrix exponential revisited", SIAM J. Matrix Anal. Appl.
//   26(4):1179-1193; Moler and Van Loan 2003, "Nineteen dubious ways to
//   compute the exponential of a matrix, twenty-five years later", SIAM
//   Rev. 45(1):3-49). Level 0 is the truncated Taylor series over delta days
//   with |(K + a I) delta|_1 = 2, evaluated by Paterson and Stockmeyer
//   (1973) with shared powers; level k spans delta 2^k days and is the
//   square of level k - 1. A time is its span as a sum of level spans
//   (greedy from the top: every subtraction exact) and a remainder.
// - The action on vectors (Al-Mohy and Higham 2011, "Computing the action
//   of the matrix exponential, with an application to exponential
//   integrators", SIAM J. Sci. Comput. 33(2):488-511): below the lowest
//   level that is worth forming, the states are moved by the truncated
//   Taylor series of the shifted sparse matrix applied to the vector, every
//   term non-negative, stopped per component. Which levels are formed, and
//   so where the vector series takes over, is chosen by a cost model whose
//   constants were measured (bench/large_bench.cpp): the work of the block
//   products against the work of the series for these output times.
// - Without gains, what has left the system is tracked beside the
//   exponential, and what has left each state, so that states and groups
//   that lose their content very slowly keep full accuracy over long times.
//
// Many output times share the levels; the output times between two moments
// at which the problem changes (an impulse, a source that starts or stops)
// are moved from a common start in batches (as many as 64 MB of states
// hold, at least 64), each level applied to all the batch's times that use
// it at once, and handed on as rows. Memory: the block-sparse levels that
// are kept (within a budget; others are formed again when needed), the one
// being formed, and one batch of states.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarnel {

// dx/dt = K x: states 0..size-1.
struct LinearSystem {
  // A first-order flow from state `from` to state `to`, `rate` per day.
  struct Transfer {
    int from = 0;
    int to = 0;
    double rate = 0;  // per day, finite, >= 0
  };

  int size = 0;
  // Per state: the first-order loss out of the system per day (finite,
  // >= 0), e.g. radioactive decay. Given apart from the transfers, so that a
  // slow decay beside fast transfers keeps all its digits.
  std::vector<double> loss;
  // Flows between states: `from` loses what `to` gains. Several transfers
  // between the same pair add up.
  std::vector<Transfer> transfers;
  // Gains of `to` at `rate` times the amount in `from`, which `from` does
  // not lose: the activity of a daughter born of its parent's activity.
  // (Counted in numbers of atoms instead, a birth is a transfer and the
  // rest of the parent's decay a loss; that form keeps slowly decaying
  // chains more accurate.)
  std::vector<Transfer> gains;
};

// Constant inputs into the states, per day, acting for from_d <= t < to_d
// (days; to_d may be infinity).
struct ConstantSource {
  std::vector<double> rate;  // per state, per day, finite, >= 0
  double from_d = 0;
  double to_d = 0;
};

// Amounts added to the states at time at_d (days); the solution at at_d
// includes them.
struct Impulse {
  std::vector<double> amount;  // per state, finite, >= 0
  double at_d = 0;
};

// The states and their integrals at the requested times.
struct ExactSolution {
  int size = 0;
  std::vector<double> times;     // days, as requested
  std::vector<double> amount;    // times.size() x size, row-major
  std::vector<double> integral;  // integral of each state from 0 to the time (amount x day)

  // The amount of `state` at times[time_index].
  double Amount(std::size_t time_index, int state) const {
    return amount[time_index * Width() + Index(state)];
  }
  // The integral of `state` from 0 to times[time_index].
  double Integral(std::size_t time_index, int state) const {
    return integral[time_index * Width() + Index(state)];
  }

 private:
  std::size_t Width() const { return Index(size); }
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
};

// One output time's results, as the solver hands them on.
struct ExactRow {
  std::size_t index = 0;             // position in the requested times
  double time_d = 0;                 // days
  std::span<const double> amount;    // per state
  std::span<const double> integral;  // per state: integral from 0 (amount x day)
};

// Receives the rows in the order of the times, each once; the spans are
// valid during the call only.
using ExactRowSink = std::function<void(const ExactRow&)>;

// How a solution may use the machine. Neither changes a single bit of the
// result.
struct ExactOptions {
  // Threads for the block products and the series: 0 for every core the
  // process may use, 1 for none besides the caller's.
  int threads = 0;
  // Bytes for the squared levels that are kept for reuse (others are
  // formed again when needed).
  std::size_t memory_bytes = std::size_t{32} << 20;
};

// What is wrong with the problem, or nothing when SolveExact can take it:
// sizes that do not match, a state number out of range, a transfer or gain
// of a state from itself, a negative or non-finite rate, amount or time, a source
// that ends before it starts, times that are negative, not finite or not in
// ascending order.
std::optional<std::string> CheckExactProblem(const LinearSystem& system,
                                             std::span<const double> initial,
                                             std::span<const ConstantSource> sources,
                                             std::span<const Impulse> impulses,
                                             std::span<const double> times);

// Solves from x(0) = initial (plus the impulses at time 0) and returns the
// states and integrals at `times` (ascending, >= 0). The problem must pass
// CheckExactProblem. Deterministic: the same problem gives the same bits.
ExactSolution SolveExact(const LinearSystem& system, std::span<const double> initial,
                         std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
                         std::span<const double> times);

// As above, but hands each time's row to `sink` as soon as it is known, in
// the order of the times, so that no more than a batch of rows is held.
void SolveExact(const LinearSystem& system, std::span<const double> initial,
                std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
                std::span<const double> times, const ExactRowSink& sink,
                const ExactOptions& options = {});

// Moves each of `starts` (the states of `system` at the start of its own
// stretch of time) by its own span (`spans`, days, as many as `starts`),
// with every source of `sources` acting throughout (their from_d and to_d
// are not looked at), and returns the states at the ends, in the order of
// `starts`. The levels are formed once for all of them, as for the output
// times of one solution, so that many stretches cost about one solution.
// Deterministic, as SolveExact. What keeps the problem from being solved
// (as CheckExactProblem finds it) comes back instead.
std::optional<std::string> MoveExact(const LinearSystem& system,
                                     std::span<const std::vector<double>> starts,
                                     std::span<const double> spans,
                                     std::span<const ConstantSource> sources,
                                     std::vector<std::vector<double>>& ends,
                                     const ExactOptions& options = {});

// What the solutions of a family of problems share: the number of states,
// which states transfer to which (the block order and the block-sparse
// pattern of the exponential), and the output times. Made once, then used
// to solve for any rates, losses, initial amounts, sources and impulses of
// that pattern, from any number of threads at once (it is not changed by a
// solution). Solutions through a plan are bit for bit those of SolveExact
// on the same problem.
class ExactPlan {
 public:
  // The plan for problems with the states, the (from, to) pairs of the
  // transfers and gains of `pattern` (in that order; their rates and the
  // losses are not looked at) and the output `times`. `pattern` and `times`
  // must pass CheckExactPattern.
  ExactPlan(const LinearSystem& pattern, std::span<const double> times);
  ~ExactPlan();
  ExactPlan(const ExactPlan&);
  ExactPlan& operator=(const ExactPlan&);
  ExactPlan(ExactPlan&&) noexcept;
  ExactPlan& operator=(ExactPlan&&) noexcept;

  // The number of states.
  int Size() const;
  // The output times (days).
  std::span<const double> Times() const;
  // What keeps `system` and the rest from being solved with this plan:
  // what CheckExactProblem finds, or transfers and gains that are not those
  // of the plan's pattern; nothing when it can be solved.
  std::optional<std::string> Check(const LinearSystem& system, std::span<const double> initial,
                                   std::span<const ConstantSource> sources,
                                   std::span<const Impulse> impulses) const;
  // Solves the problem (which must pass Check) and hands the rows to `sink`
  // as SolveExact does.
  void Solve(const LinearSystem& system, std::span<const double> initial,
             std::span<const ConstantSource> sources, std::span<const Impulse> impulses,
             const ExactRowSink& sink, const ExactOptions& options = {}) const;
  // Solves the problem (which must pass Check) and collects the rows.
  ExactSolution Solve(const LinearSystem& system, std::span<const double> initial,
                      std::span<const ConstantSource> sources,
                      std::span<const Impulse> impulses) const;

  struct Structure;

 private:
  std::shared_ptr<const Structure> structure_;
};

// What keeps `pattern` and `times` from making an ExactPlan: sizes, state
// numbers, a transfer to the state itself, times that are negative, not
// finite or not ascending; nothing when they can.
std::optional<std::string> CheckExactPattern(const LinearSystem& pattern,
                                             std::span<const double> times);

}  // namespace zarnel
