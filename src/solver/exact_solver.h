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
// Method: the matrix exponential of the system augmented with the integrals
// and the constant sources, by scaling and squaring. K is a Metzler matrix
// (non-negative off the diagonal), so e^(K t) = e^(-a t) e^((K + a I) t)
// with K + a I >= 0: a Taylor series of a non-negative matrix, and products
// of non-negative matrices, involve no cancellation, which keeps small
// entries (late times, fast compartments fed by slow ones) accurate to
// their last digits, not only to the size of the largest entry. Repeated
// rates, closed loops and states without outflow need no special case (no
// eigendecomposition is used). The states are ordered by strongly connected
// components of the transfer graph, which makes K block lower triangular;
// blocks that cannot reach each other stay zero and are never multiplied.
// Without gains, what has left the system is tracked beside the
// exponential, and what has left each state, so that states and groups that
// lose their content very slowly keep full accuracy over long times.
#pragma once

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

  double Amount(std::size_t time_index, int state) const {
    return amount[time_index * static_cast<std::size_t>(size) + static_cast<std::size_t>(state)];
  }
  double Integral(std::size_t time_index, int state) const {
    return integral[time_index * static_cast<std::size_t>(size) + static_cast<std::size_t>(state)];
  }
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

}  // namespace zarnel
