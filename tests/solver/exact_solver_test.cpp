// The exact solver against closed-form solutions, and against Eigen's own
// (Pade) matrix exponential of the augmented system on random models.
//
// The closed forms are evaluated in long double (64-bit significand) with
// expm1 where a difference of exponentials would cancel, so they are good to
// well beyond the 1e-10 asked of the solver. "Relative error" is taken only
// for values of at least 1e-12 (fraction of the intake), the smallest value
// a result file reports meaningfully; smaller values must be small.
#include "solver/exact_solver.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unsupported/Eigen/MatrixFunctions>
#include <vector>

namespace zarnel {
namespace {

using Real = long double;

constexpr double kRelative = 1e-10;
constexpr double kSmallest = 1e-12;

// Checks `got` against `want`: relative for values of at least kSmallest,
// absolute (kSmallest * kRelative) below.
void ExpectClose(double got, Real want, const std::string& what) {
  const Real error = std::fabs(static_cast<Real>(got) - want);
  if (std::fabs(want) >= kSmallest) {
    EXPECT_LE(error / std::fabs(want), kRelative)
        << what << ": got " << got << ", want " << static_cast<double>(want);
  } else {
    EXPECT_LE(error, kSmallest * kRelative)
        << what << ": got " << got << ", want " << static_cast<double>(want);
  }
}

LinearSystem System(int size) {
  LinearSystem system;
  system.size = size;
  system.loss.assign(static_cast<std::size_t>(size), 0);
  return system;
}

void Link(LinearSystem& system, int from, int to, double rate) {
  system.transfers.push_back({from, to, rate});
}

ExactSolution Solve(const LinearSystem& system, const std::vector<double>& initial,
                    const std::vector<double>& times,
                    const std::vector<ConstantSource>& sources = {},
                    const std::vector<Impulse>& impulses = {}) {
  const std::optional<std::string> problem =
      CheckExactProblem(system, initial, sources, impulses, times);
  EXPECT_FALSE(problem) << *problem;
  return SolveExact(system, initial, sources, impulses, times);
}

// (1 - e^(-k t)) / k, also for k = 0.
Real DecayIntegral(Real k, Real t) { return k == 0 ? t : -std::expm1(-k * t) / k; }

const std::vector<double> kTimes = {0, 1e-3, 0.1, 1, 7.5, 100, 1000, 1e4, 73000};

TEST(ExactSolver, OneCompartmentDecaysAsAnExponential) {
  for (double lambda : {0.0, 1e-6, 6.3e-5, 0.0866, 1.0, 594.0, 1e6}) {
    LinearSystem system = System(1);
    system.loss[0] = lambda;
    const ExactSolution s = Solve(system, {1.0}, kTimes);
    for (std::size_t k = 0; k < kTimes.size(); ++k) {
      const Real t = kTimes[k];
      const std::string what = "lambda " + std::to_string(lambda) + ", t " + std::to_string(t);
      ExpectClose(s.Amount(k, 0), std::exp(-static_cast<Real>(lambda) * t), what);
      ExpectClose(s.Integral(k, 0), DecayIntegral(lambda, t), what + " (integral)");
    }
  }
}

// A -> B at k with A lost at l besides, and a constant input p into A:
// with m = k + l, A(t) = a0 e^(-m t) + p (1 - e^(-m t)) / m and
// B(t) = b0 + k (a0 (1 - e^(-m t)) / m + p (t - (1 - e^(-m t)) / m) / m).
// Each start moves by its own span; all of them share the levels.
TEST(ExactSolver, MoveExactMovesEveryStartByItsSpan) {
  const double k = 3.5, l = 0.02, p = 0.7;
  LinearSystem system = System(2);
  system.loss[0] = l;
  Link(system, 0, 1, k);
  const std::vector<std::vector<double>> starts = {{1, 0}, {0.5, 2}, {0, 0}, {1e-200, 1}};
  const std::vector<double> spans = {0.3, 1, 7, 1};
  for (const bool with_source : {false, true}) {
    std::vector<ConstantSource> sources;
    if (with_source) sources.push_back({{p, 0}, 5, 6});  // its interval is not looked at
    std::vector<std::vector<double>> ends;
    const std::optional<std::string> problem = MoveExact(system, starts, spans, sources, ends);
    ASSERT_FALSE(problem) << *problem;
    ASSERT_EQ(ends.size(), starts.size());
    const Real m = k + l;
    const Real input = with_source ? p : 0;
    for (std::size_t j = 0; j < starts.size(); ++j) {
      const Real t = spans[j], a0 = starts[j][0], b0 = starts[j][1];
      const Real in = DecayIntegral(m, t);  // (1 - e^(-m t)) / m
      const std::string what = "start " + std::to_string(j) + (with_source ? ", source" : "");
      ExpectClose(ends[j][0], a0 * std::exp(-m * t) + input * in, what + ", A");
      ExpectClose(ends[j][1], b0 + k * (a0 * in + input * (t - in) / m), what + ", B");
    }
  }
  std::vector<std::vector<double>> ends;
  EXPECT_TRUE(MoveExact(system, starts, std::vector<double>{1}, {}, ends));
  EXPECT_TRUE(MoveExact(system, {{std::vector<double>{-1, 0}}}, std::vector<double>{1}, {}, ends));
}

// A -> B -> C with C a sink (Bateman): A = e^(-a t),
// B = a / (b - a) (e^(-a t) - e^(-b t)).
TEST(ExactSolver, ChainFollowsBateman) {
  struct Case {
    double a;
    double b;
  };
  for (const Case c : {Case{2.0, 0.3}, Case{24.0, 1.8}, Case{1e-3, 5.0}, Case{1e6, 1e-6}}) {
    LinearSystem system = System(3);
    Link(system, 0, 1, c.a);
    Link(system, 1, 2, c.b);
    const ExactSolution s = Solve(system, {1.0, 0.0, 0.0}, kTimes);
    const Real a = c.a;
    const Real b = c.b;
    for (std::size_t k = 0; k < kTimes.size(); ++k) {
      const Real t = kTimes[k];
      const std::string what = "a " + std::to_string(c.a) + ", b " + std::to_string(c.b) + ", t " +
                               std::to_string(kTimes[k]);
      // a / (b - a) (e^(-at) - e^(-bt)), as the smaller exponential times
      // 1 - e^(-|b - a| t), without cancellation.
      const Real amount_b =
          a / std::fabs(b - a) * std::exp(-std::min(a, b) * t) * -std::expm1(-std::fabs(b - a) * t);
      ExpectClose(s.Amount(k, 0), std::exp(-a * t), what + " A");
      ExpectClose(s.Amount(k, 1), amount_b, what + " B");
      ExpectClose(s.Integral(k, 0), DecayIntegral(a, t), what + " integral A");
      // Integral of B: a / (b - a) (Ia - Ib), Ia - Ib without cancellation
      // as (b Ia... ) is not needed at these separations.
      const Real integral_b = a / (b - a) * (DecayIntegral(a, t) - DecayIntegral(b, t));
      if (integral_b >= 1e-6) ExpectClose(s.Integral(k, 1), integral_b, what + " integral B");
      // Everything is in A, B or C.
      ExpectClose(s.Amount(k, 0) + s.Amount(k, 1) + s.Amount(k, 2), 1.0L, what + " balance");
    }
  }
}

// Equal rates make a Jordan block: A = e^(-kt), B = kt e^(-kt),
// C = (kt)^2 / 2 e^(-kt). An eigendecomposition fails here.
TEST(ExactSolver, RepeatedRatesFollowTheirClosedForm) {
  for (double rate : {0.5, 12.0, 1e4}) {
    LinearSystem system = System(4);
    Link(system, 0, 1, rate);
    Link(system, 1, 2, rate);
    Link(system, 2, 3, rate);
    const ExactSolution s = Solve(system, {1.0, 0.0, 0.0, 0.0}, kTimes);
    for (std::size_t k = 0; k < kTimes.size(); ++k) {
      const Real kt = static_cast<Real>(rate) * kTimes[k];
      const std::string what = "rate " + std::to_string(rate) + ", t " + std::to_string(kTimes[k]);
      ExpectClose(s.Amount(k, 0), std::exp(-kt), what + " A");
      ExpectClose(s.Amount(k, 1), kt * std::exp(-kt), what + " B");
      ExpectClose(s.Amount(k, 2), kt * kt / 2 * std::exp(-kt), what + " C");
    }
  }
}

// A <-> B at rates a and b, both decaying at lambda: with A(0) = 1,
// A = e^(-lt) (b + a e^(-(a+b)t)) / (a + b), B = e^(-lt) a (1 - e^(-(a+b)t)) / (a + b).
TEST(ExactSolver, LoopFollowsItsEigenvalues) {
  struct Case {
    double a;
    double b;
    double lambda;
  };
  for (const Case c : {Case{0.3, 0.1, 0.01}, Case{5.0, 0.002, 0.0}, Case{1e6, 1e6, 1e-3},
                       Case{1e6, 3e5, 6.3e-5}, Case{0.8318, 0.0462, 0.0864}}) {
    LinearSystem system = System(2);
    Link(system, 0, 1, c.a);
    Link(system, 1, 0, c.b);
    system.loss[0] = c.lambda;
    system.loss[1] = c.lambda;
    const ExactSolution s = Solve(system, {1.0, 0.0}, kTimes);
    const Real a = c.a;
    const Real b = c.b;
    const Real l = c.lambda;
    for (std::size_t k = 0; k < kTimes.size(); ++k) {
      const Real t = kTimes[k];
      const std::string what = "a " + std::to_string(c.a) + ", b " + std::to_string(c.b) +
                               ", lambda " + std::to_string(c.lambda) + ", t " +
                               std::to_string(kTimes[k]);
      const Real fast = std::exp(-(a + b) * t);
      ExpectClose(s.Amount(k, 0), std::exp(-l * t) * (b + a * fast) / (a + b), what + " A");
      ExpectClose(s.Amount(k, 1), std::exp(-l * t) * a * -std::expm1(-(a + b) * t) / (a + b),
                  what + " B");
      // Integrals: of e^(-lt) and of e^(-(l + a + b)t).
      const Real slow_part = DecayIntegral(l, t);
      const Real fast_part = DecayIntegral(l + a + b, t);
      ExpectClose(s.Integral(k, 0), (b * slow_part + a * fast_part) / (a + b),
                  what + " integral A");
      ExpectClose(s.Integral(k, 1), a * (slow_part - fast_part) / (a + b), what + " integral B");
    }
  }
}

// A slowly cleared compartment (1e-6 per day) beside a fast loop
// (1e6 per day): A = e^(-1e-6 t) exactly; B and C share what has left A,
// B : C = 1 : 2 at once (C returns at 1e6, B passes on at 2e6).
TEST(ExactSolver, SlowlyClearedCompartmentKeepsItsDigitsBesideAFastLoop) {
  LinearSystem system = System(3);
  Link(system, 0, 1, 1e-6);
  Link(system, 1, 2, 2e6);
  Link(system, 2, 1, 1e6);
  system.loss[1] = 0.0866;
  system.loss[2] = 0.0866;
  const ExactSolution s = Solve(system, {1.0, 0.0, 0.0}, kTimes);
  for (std::size_t k = 0; k < kTimes.size(); ++k) {
    const Real t = kTimes[k];
    ExpectClose(s.Amount(k, 0), std::exp(-1e-6L * t), "A at t " + std::to_string(kTimes[k]));
    ExpectClose(s.Integral(k, 0), DecayIntegral(1e-6L, t),
                "integral A at t " + std::to_string(kTimes[k]));
  }
}

// Parent and daughter activities of one compartment each, the daughter's
// activity gaining b lambda_d A_p (Bateman in activities):
// A_d = b lambda_d / (lambda_d - lambda_p) (e^(-lambda_p t) - e^(-lambda_d t)).
TEST(ExactSolver, DaughterActivityFollowsBatemanThroughGains) {
  struct Case {
    double parent;    // per day
    double daughter;  // per day
    double branching;
  };
  for (const Case c :
       {Case{6.59e-5, 0.2595, 1.0}, Case{6.3e-5, 391.0, 0.944}, Case{0.5, 0.1, 0.3}}) {
    LinearSystem system = System(2);
    system.loss[0] = c.parent;
    system.loss[1] = c.daughter;
    system.gains.push_back({0, 1, c.branching * c.daughter});
    const ExactSolution s = Solve(system, {1.0, 0.0}, kTimes);
    const Real lp = c.parent;
    const Real ld = c.daughter;
    for (std::size_t k = 0; k < kTimes.size(); ++k) {
      const Real t = kTimes[k];
      const Real daughter = c.branching * ld / std::fabs(ld - lp) *
                            std::exp(-std::min(lp, ld) * t) * -std::expm1(-std::fabs(ld - lp) * t);
      const std::string what =
          "daughter " + std::to_string(c.daughter) + ", t " + std::to_string(kTimes[k]);
      ExpectClose(s.Amount(k, 0), std::exp(-lp * t), what + " parent");
      ExpectClose(s.Amount(k, 1), daughter, what + " daughter");
    }
  }
}

// dA/dt = P - lambda A from 0: A = P / lambda (1 - e^(-lambda t)),
// integral P / lambda (t - (1 - e^(-lambda t)) / lambda), approaching P / lambda.
TEST(ExactSolver, ChronicInputApproachesItsEquilibrium) {
  for (double lambda : {1e-4, 0.0866, 3.0}) {
    LinearSystem system = System(1);
    system.loss[0] = lambda;
    ConstantSource source{{2.5}, 0, std::numeric_limits<double>::infinity()};
    const ExactSolution s = Solve(system, {0.0}, kTimes, {source});
    const Real l = lambda;
    for (std::size_t k = 0; k < kTimes.size(); ++k) {
      const Real t = kTimes[k];
      const std::string what =
          "lambda " + std::to_string(lambda) + ", t " + std::to_string(kTimes[k]);
      ExpectClose(s.Amount(k, 0), 2.5L * DecayIntegral(l, t), what);
      // t - (1 - e^(-lt)) / l = l t^2 / 2 - ... : as the integral of the amount.
      const Real integral = 2.5L / l * (t - DecayIntegral(l, t));
      if (integral >= 1e-6) ExpectClose(s.Integral(k, 0), integral, what + " integral");
    }
  }
}

// One compartment (lambda 0.1) with a constant input of 1 per day over
// [2, 7) and an impulse of 3 at t = 5: the exact piecewise solution.
TEST(ExactSolver, SourcesActOnlyInTheirIntervalAndImpulsesArriveAtTheirTime) {
  LinearSystem system = System(1);
  system.loss[0] = 0.1;
  const std::vector<double> times = {1, 2, 4, 5, 6, 7, 10, 50};
  const ExactSolution s =
      Solve(system, {1.0}, times, {ConstantSource{{1.0}, 2, 7}}, {Impulse{{3.0}, 5}});
  const Real l = 0.1L;
  auto expected = [&](Real t) {
    Real a = std::exp(-l * t);                    // the initial unit
    if (t >= 5) a += 3 * std::exp(-l * (t - 5));  // the impulse
    if (t > 2) a += DecayIntegral(l, std::min(t, 7.0L) - 2) * std::exp(-l * std::max(t - 7, 0.0L));
    return a;
  };
  for (std::size_t k = 0; k < times.size(); ++k) {
    ExpectClose(s.Amount(k, 0), expected(times[k]), "t " + std::to_string(times[k]));
  }
}

// Random compartment models with decay, recycling, sinks and a source,
// against Eigen's Pade exponential of the whole augmented matrix (an
// independent method, accurate to about 1e-15 of the largest entry).
TEST(ExactSolver, AgreesWithADenseMatrixExponentialOnRandomModels) {
  std::mt19937 random(31337);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 2 + trial % 9;
    LinearSystem system = System(n);
    const double decay = trial % 3 == 0 ? 0.0 : std::pow(10.0, uniform(-5, 0));
    for (int i = 0; i < n - 1; ++i) system.loss[static_cast<std::size_t>(i)] = decay;  // last: sink
    for (int e = 0; e < 2 * n; ++e) {
      const int from = static_cast<int>(uniform(0, n - 1));  // nothing leaves the sink
      int to = static_cast<int>(uniform(0, n));
      if (to == from) to = n - 1;
      Link(system, from, to, std::pow(10.0, uniform(-3, 2)));
    }
    std::vector<double> initial(static_cast<std::size_t>(n), 0);
    initial[0] = 1;
    ConstantSource source{std::vector<double>(static_cast<std::size_t>(n), 0), 0,
                          std::numeric_limits<double>::infinity()};
    source.rate[1] = 0.25;
    const std::vector<double> times = {0.5, 3, 40};
    const ExactSolution s = Solve(system, initial, times, {source});

    // Z = [[K, 0, p], [I, 0, 0], [0, 0, 0]].
    Eigen::MatrixXd z = Eigen::MatrixXd::Zero(2 * n + 1, 2 * n + 1);
    for (int i = 0; i < n; ++i) z(i, i) = -system.loss[static_cast<std::size_t>(i)];
    for (const LinearSystem::Transfer& t : system.transfers) {
      z(t.to, t.from) += t.rate;
      z(t.from, t.from) -= t.rate;
    }
    for (int i = 0; i < n; ++i) {
      z(i, 2 * n) = source.rate[static_cast<std::size_t>(i)];
      z(n + i, i) = 1;
    }
    Eigen::VectorXd v0 = Eigen::VectorXd::Zero(2 * n + 1);
    v0(0) = 1;
    v0(2 * n) = 1;
    for (std::size_t k = 0; k < times.size(); ++k) {
      const Eigen::MatrixXd zt = z * times[k];
      const Eigen::VectorXd v = zt.exp() * v0;
      for (int i = 0; i < n; ++i) {
        const std::string what = "trial " + std::to_string(trial) + ", state " + std::to_string(i) +
                                 ", t " + std::to_string(times[k]);
        // The reference is accurate relative to the largest entry only.
        EXPECT_NEAR(s.Amount(k, i), v(i), 1e-12 * v.head(n).cwiseAbs().maxCoeff()) << what;
        EXPECT_NEAR(s.Integral(k, i), v(n + i), 1e-12 * v.segment(n, n).cwiseAbs().maxCoeff())
            << what;
      }
    }
  }
}

// What enters stays in the system, is in a sink, or has decayed:
// sum(x) + decay * sum(integral of the decaying states) = what went in.
TEST(ExactSolver, KeepsTheBalanceOfIntakeActivityAndDecay) {
  std::mt19937 random(4711);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  for (int trial = 0; trial < 30; ++trial) {
    const int n = 3 + trial % 60;
    LinearSystem system = System(n);
    const double decay = std::pow(10.0, uniform(-6, 1));
    for (int i = 0; i < n - 2; ++i) system.loss[static_cast<std::size_t>(i)] = decay;
    for (int e = 0; e < 3 * n; ++e) {
      const int from = static_cast<int>(uniform(0, n - 2));
      int to = static_cast<int>(uniform(0, n));
      if (to == from) to = n - 1;
      Link(system, from, to, std::pow(10.0, uniform(-6, 6)));
    }
    std::vector<double> initial(static_cast<std::size_t>(n), 0);
    initial[0] = 1;
    ConstantSource source{std::vector<double>(static_cast<std::size_t>(n), 0), 0, 30};
    source.rate[static_cast<std::size_t>(n / 2)] = 0.1;
    const std::vector<double> times = {0.01, 1, 30, 365, 18250};
    const ExactSolution s = Solve(system, initial, times, {source});
    for (std::size_t k = 0; k < times.size(); ++k) {
      Real in_system = 0;
      Real decayed = 0;
      for (int i = 0; i < n; ++i) {
        in_system += s.Amount(k, i);
        if (i < n - 2) decayed += static_cast<Real>(decay) * s.Integral(k, i);
      }
      const Real intake = 1 + 0.1L * std::min<Real>(times[k], 30);
      EXPECT_NEAR(static_cast<double>((in_system + decayed) / intake), 1.0, 1e-12)
          << "trial " << trial << ", t " << times[k];
      for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(std::isfinite(s.Amount(k, i)) && s.Amount(k, i) >= 0);
        EXPECT_TRUE(std::isfinite(s.Integral(k, i)) && s.Integral(k, i) >= 0);
      }
    }
  }
}

// A decay chain of several nuclides, each with its own recycling kinetics,
// is block lower triangular: the blocks are solved as such, with the same
// numbers as the dense exponential.
TEST(ExactSolver, DecayChainAgreesWithTheDenseExponential) {
  const int nuclides = 4;
  const int per = 5;
  const int n = nuclides * per;
  LinearSystem system = System(n);
  const double decay[] = {0.01, 0.3, 2.0, 0.05};
  for (int z = 0; z < nuclides; ++z) {
    const int o = z * per;
    for (int i = 0; i < per; ++i) system.loss[static_cast<std::size_t>(o + i)] = decay[z];
    Link(system, o + 0, o + 1, 1.5);
    Link(system, o + 1, o + 2, 0.4 + z);
    Link(system, o + 2, o + 1, 0.2);
    Link(system, o + 1, o + 3, 0.05);
    Link(system, o + 3, o + 4, 0.01 * (z + 1));
    if (z + 1 < nuclides) {
      // Daughter atoms born where the parent is (numbers of atoms): the
      // parent's decay is a transfer to the daughter, not a loss.
      for (int i = 0; i < per; ++i) {
        system.loss[static_cast<std::size_t>(o + i)] = 0;
        system.transfers.push_back({o + i, o + per + i, decay[z]});
      }
    }
  }
  std::vector<double> initial(static_cast<std::size_t>(n), 0);
  initial[0] = 1;
  const std::vector<double> times = {0.1, 2, 25, 400};
  const ExactSolution s = Solve(system, initial, times);
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) k(i, i) = -system.loss[static_cast<std::size_t>(i)];
  for (const LinearSystem::Transfer& t : system.transfers) {
    k(t.to, t.from) += t.rate;
    k(t.from, t.from) -= t.rate;
  }
  for (std::size_t j = 0; j < times.size(); ++j) {
    const Eigen::MatrixXd kt = k * times[j];
    const Eigen::VectorXd x = kt.exp().col(0);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(s.Amount(j, i), x(i), 1e-13) << "state " << i << ", t " << times[j];
    }
  }
}

// No states, repeated times, time 0 alone: rows for every time, in order.
TEST(ExactSolver, SolvesEdgeCasesOfSizeAndTimes) {
  const ExactSolution none = Solve(System(0), {}, {0, 1, 1, 5});
  EXPECT_EQ(none.times.size(), 4u);
  EXPECT_TRUE(none.amount.empty());
  LinearSystem one = System(1);
  one.loss[0] = 0.5;
  const ExactSolution repeated = Solve(one, {2.0}, {0, 1, 1, 3});
  ExpectClose(repeated.Amount(0, 0), 2.0L, "t 0");
  ExpectClose(repeated.Amount(1, 0), 2 * std::exp(-0.5L), "t 1");
  EXPECT_EQ(repeated.Amount(1, 0), repeated.Amount(2, 0));
  ExpectClose(repeated.Amount(3, 0), 2 * std::exp(-1.5L), "t 3");
  std::size_t rows = 0;
  SolveExact(one, std::vector<double>{2.0}, {}, {}, std::vector<double>{0},
             [&](const ExactRow& row) { rows += row.amount[0] == 2.0 ? 1 : 100; });
  EXPECT_EQ(rows, 1u);
}

TEST(ExactSolver, RefusesProblemsItCannotSolve) {
  LinearSystem good = System(2);
  Link(good, 0, 1, 1.0);
  const std::vector<double> initial = {1, 0};
  const std::vector<double> times = {1, 2};
  EXPECT_FALSE(CheckExactProblem(good, initial, {}, {}, times));

  LinearSystem self = good;
  self.transfers.push_back({1, 1, 1.0});
  LinearSystem negative = good;
  negative.transfers[0].rate = -1;
  LinearSystem out_of_range = good;
  out_of_range.transfers.push_back({0, 2, 1.0});
  LinearSystem bad_loss = good;
  bad_loss.loss[1] = std::nan("");
  struct Case {
    const char* what;
    LinearSystem system;
    std::vector<double> initial;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"to itself", self, initial, times},
      {"negative", negative, initial, times},
      {"out of range", out_of_range, initial, times},
      {"not finite", bad_loss, initial, times},
      {"initial amounts do not match", good, {1}, times},
      {"negative or not finite", good, {1, -1}, times},
      {"ascending", good, initial, {2, 1}},
      {"negative or not finite", good, initial, {-1}},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> problem =
        CheckExactProblem(c.system, c.initial, {}, {}, c.times);
    ASSERT_TRUE(problem) << c.what;
    EXPECT_NE(problem->find(c.what), std::string::npos) << *problem;
  }
  const ConstantSource backwards{{1, 0}, 5, 2};
  EXPECT_TRUE(CheckExactProblem(good, initial, {&backwards, 1}, {}, times));
}

// A chain of 80 states at the same rate 2 per day: state d holds the
// Poisson weight (2t)^d / d! e^(-2t) (closed form, in long double through
// logarithms, good to about 1e-14). At early times the far states hold
// values down to 1e-250 made of paths of 80 jumps: each must keep its
// digits, never 0 (a truncated series per span would lose them).
TEST(ExactSolver, DeepChainKeepsItsSmallestValuesAtEarlyTimes) {
  const int n = 80;
  LinearSystem system = System(n);
  for (int i = 0; i + 1 < n; ++i) Link(system, i, i + 1, 2.0);
  system.loss[n - 1] = 2.0;
  std::vector<double> initial(n, 0);
  initial[0] = 1;
  const std::vector<double> times = {0.01, 0.1, 0.5, 1, 3, 10, 40};
  const ExactSolution s = Solve(system, initial, times);
  for (std::size_t k = 0; k < times.size(); ++k) {
    const Real x = 2.0L * times[k];
    for (int d = 0; d < n; ++d) {
      const Real want = std::exp(d * std::log(x) - std::lgamma(d + 1.0L) - x);
      if (want < 1e-250L) continue;
      const std::string what = "state " + std::to_string(d) + ", t " + std::to_string(times[k]);
      EXPECT_NE(s.Amount(k, d), 0.0) << what;
      EXPECT_LE(std::fabs((s.Amount(k, d) - want) / want), 1e-9L)
          << what << ": got " << s.Amount(k, d) << ", want " << static_cast<double>(want);
    }
  }
}

// The cases of exact_solver_references.py, solved by the script in mpmath
// at 300 digits (the matrix exponential of the augmented system, without
// the solver's shift, block order or levels): every
// amount and integral whose true value is above 1e-250 within 1e-9
// relative, never 0; below that, at most 1e-250 (absolute). The exchange
// cases couple a daughter of half-life 1e-5 d to a parent whose
// compartments exchange at 1e6 to 1e10 per day.
struct ReferenceValue {
  long double amount;
  long double integral;
};
using ReferenceKey = std::tuple<std::string, double, int>;  // case, time, state

std::map<ReferenceKey, ReferenceValue> ReadReferences() {
  std::map<ReferenceKey, ReferenceValue> values;
  const std::string command =
      "python3 " ZARNEL_SOURCE_DIR "/tests/solver/exact_solver_references.py";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return values;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string name, amount, integral;
    double t = 0;
    int state = 0;
    in >> name >> t >> state >> amount >> integral;
    values[{name, t, state}] = {std::strtold(amount.c_str(), nullptr),
                                std::strtold(integral.c_str(), nullptr)};
  }
  pclose(pipe);
  return values;
}

void ExpectReference(double got, long double want, const std::string& what) {
  if (std::fabs(want) > 1e-250L) {
    EXPECT_NE(got, 0.0) << what;
    EXPECT_LE(std::fabs((got - want) / want), 1e-9L)
        << what << ": got " << got << ", want " << static_cast<double>(want);
  } else {
    EXPECT_LE(std::fabs(got), 1e-250) << what;
  }
}

TEST(ExactSolver, AgreesWithFortyDigitSolutionsDownToTheSmallestValues) {
  const std::map<ReferenceKey, ReferenceValue> references = ReadReferences();
  ASSERT_EQ(references.size(), 4u * 6 * 7 + 4 * 7) << "the reference script did not run";
  const std::vector<double> times = {1e-6, 1e-4, 0.01, 1, 10, 100, 1100};
  struct Case {
    std::string name;
    LinearSystem system;
    std::vector<double> initial;
  };
  std::vector<Case> cases;
  for (const char* k : {"1e6", "1e8", "1e10"}) {
    LinearSystem s = System(6);
    const double exchange = std::stod(k);
    const double parent = std::log(2.0);
    Link(s, 0, 1, exchange);
    Link(s, 1, 0, exchange);
    Link(s, 1, 2, 0.1);
    Link(s, 3, 4, exchange);
    Link(s, 4, 3, exchange);
    Link(s, 4, 5, 0.1);
    Link(s, 0, 3, parent);
    Link(s, 1, 4, parent);
    s.loss[3] = s.loss[4] = std::log(2.0) / 1e-5;
    cases.push_back({std::string("exchange_") + k, s, {1, 0, 0, 0, 0, 0}});
  }
  LinearSystem tail = System(6);
  const double rates[] = {0.5, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) Link(tail, i, i + 1, rates[i]);
  cases.push_back({"tail", tail, {1, 0, 0, 0, 0, 0}});
  LinearSystem gains = System(4);
  Link(gains, 0, 1, 5);
  Link(gains, 1, 0, 0.2);
  Link(gains, 2, 3, 5);
  Link(gains, 3, 2, 0.2);
  gains.loss = {0.3, 0.3, 40, 40};
  gains.gains = {{0, 2, 40}, {1, 3, 40}};
  cases.push_back({"gains", gains, {1, 0, 0, 0}});
  for (const Case& c : cases) {
    const ExactSolution s = Solve(c.system, c.initial, times);
    for (std::size_t k = 0; k < times.size(); ++k) {
      for (int i = 0; i < c.system.size; ++i) {
        const auto found = references.find({c.name, times[k], i});
        ASSERT_NE(found, references.end()) << c.name << " " << times[k] << " " << i;
        const std::string what =
            c.name + ", t " + std::to_string(times[k]) + ", state " + std::to_string(i);
        ExpectReference(s.Amount(k, i), found->second.amount, what);
        ExpectReference(s.Integral(k, i), found->second.integral, what + " (integral)");
      }
    }
  }
}

// A random model of 300 states (small loops in a chain of blocks, rates
// 1e-3 .. 1e3 per day, a source and an impulse), large enough for the block
// products to run on several threads.
struct RandomProblem {
  LinearSystem system;
  std::vector<double> initial;
  std::vector<ConstantSource> sources;
  std::vector<Impulse> impulses;
  std::vector<double> times;
};

RandomProblem MakeRandomProblem(unsigned seed) {
  std::mt19937 random(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  RandomProblem p;
  const int n = 300;
  p.system = System(n);
  for (int i = 0; i + 1 < n; ++i) {
    p.system.loss[i] = 1e-4;
    for (int e = 0; e < 2; ++e) {
      const int to = std::min(n - 1, i + 1 + static_cast<int>(uniform(0, 30)));
      Link(p.system, i, to, std::pow(10.0, uniform(-3, 3)));
    }
    if (i > 0 && uniform(0, 1) < 0.3) {
      Link(p.system, i, std::max(0, i - 1 - static_cast<int>(uniform(0, 15))),
           std::pow(10.0, uniform(-3, 3)));
    }
  }
  p.initial.assign(n, 0);
  p.initial[0] = 1;
  p.sources.push_back({std::vector<double>(n, 0), 0, 40});
  p.sources[0].rate[3] = 0.5;
  p.impulses.push_back({std::vector<double>(n, 0), 12.5});
  p.impulses[0].amount[7] = 2;
  for (int k = 0; k < 150; ++k) p.times.push_back(0.01 * std::pow(10.0, k / 25.0));
  p.times.push_back(12.5);
  p.times.push_back(40);
  std::sort(p.times.begin(), p.times.end());
  return p;
}

bool SameBits(const ExactSolution& a, const ExactSolution& b) {
  return a.amount == b.amount && a.integral == b.integral;
}

// The random 300-state model at early times (0.002 to 0.05 d, where the
// far states hold values down to 1e-200), against uniformization in long
// double written here: the Taylor series of the shifted matrix applied to
// the state, every term non-negative, summed until each component's terms
// fall below 1e-24 of its sum (independent of the solver's levels and
// block order). Every value above 1e-250 within 1e-11 relative.
TEST(ExactSolver, RandomModelAgreesWithLongDoubleUniformizationAtEarlyTimes) {
  RandomProblem p = MakeRandomProblem(11);
  const int n = p.system.size;
  const std::vector<double> times = {0.002, 0.005, 0.01, 0.02, 0.05};
  const ExactSolution s = Solve(p.system, p.initial, times);
  std::vector<Real> removal(p.system.loss.begin(), p.system.loss.end());
  for (const LinearSystem::Transfer& t : p.system.transfers) removal[t.from] += t.rate;
  const Real alpha = *std::max_element(removal.begin(), removal.end());
  std::vector<Real> x(p.initial.begin(), p.initial.end()), term(n), next(n), sum(n);
  Real now = 0;
  for (std::size_t k = 0; k < times.size(); ++k) {
    const Real span = times[k] - now;
    const int pieces = static_cast<int>(std::ceil(3 * alpha * span / 100)) + 1;
    for (int piece = 0; piece < pieces; ++piece) {
      const Real rho = span / pieces;
      term = x;
      sum = x;
      for (int j = 1; j < 2000; ++j) {
        std::fill(next.begin(), next.end(), 0.0L);
        for (int i = 0; i < n; ++i) next[i] += (alpha - removal[i]) * term[i];
        for (const LinearSystem::Transfer& t : p.system.transfers)
          next[t.to] += t.rate * term[t.from];
        bool open = j < 3 * alpha * rho + 40;
        for (int i = 0; i < n; ++i) {
          term[i] = next[i] * rho / j;
          sum[i] += term[i];
          open = open || (term[i] > 1e-24L * sum[i] && term[i] > 1e-300L);
        }
        if (!open) break;
      }
      for (int i = 0; i < n; ++i) x[i] = std::exp(-alpha * rho) * sum[i];
    }
    now = times[k];
    for (int i = 0; i < n; ++i) {
      if (x[i] < 1e-250L) continue;
      EXPECT_LE(std::fabs((s.Amount(k, i) - x[i]) / x[i]), 1e-11L)
          << "state " << i << ", t " << times[k] << ": got " << s.Amount(k, i) << ", want "
          << static_cast<double>(x[i]);
    }
  }
}

// Rows come in the order of the times, each once, with the numbers the
// collected solution has; neither the threads nor a memory budget that
// keeps no level (formed again for each batch) change a bit.
TEST(ExactSolver, RowsStreamInOrderWithTheSameBitsWhateverTheThreadsAndMemory) {
  const RandomProblem p = MakeRandomProblem(77);
  ASSERT_FALSE(CheckExactProblem(p.system, p.initial, p.sources, p.impulses, p.times));
  const ExactSolution collected = SolveExact(p.system, p.initial, p.sources, p.impulses, p.times);
  for (const ExactOptions options : {ExactOptions{1, std::size_t{32} << 20},
                                     ExactOptions{0, std::size_t{32} << 20}, ExactOptions{4, 0}}) {
    ExactSolution streamed;
    streamed.size = p.system.size;
    std::size_t next = 0;
    SolveExact(
        p.system, p.initial, p.sources, p.impulses, p.times,
        [&](const ExactRow& row) {
          EXPECT_EQ(row.index, next++);
          EXPECT_EQ(row.time_d, p.times[row.index]);
          streamed.amount.insert(streamed.amount.end(), row.amount.begin(), row.amount.end());
          streamed.integral.insert(streamed.integral.end(), row.integral.begin(),
                                   row.integral.end());
        },
        options);
    EXPECT_EQ(next, p.times.size());
    EXPECT_TRUE(SameBits(streamed, collected))
        << "threads " << options.threads << ", memory " << options.memory_bytes;
  }
  // The impulse at 12.5 d is in the row at 12.5 d.
  const auto at =
      static_cast<std::size_t>(std::find(p.times.begin(), p.times.end(), 12.5) - p.times.begin());
  EXPECT_GT(collected.Amount(at, 7), collected.Amount(at - 1, 7));
}

// A plan made once solves problems of its pattern with other rates and
// amounts, from several threads at once, bit for bit as SolveExact; a
// problem of another pattern is refused.
TEST(ExactSolver, PlanSolvesOtherRatesFromSeveralThreadsBitForBit) {
  const RandomProblem base = MakeRandomProblem(5);
  const ExactPlan plan(base.system, base.times);
  EXPECT_EQ(plan.Size(), base.system.size);
  std::vector<RandomProblem> variants(4, base);
  std::vector<ExactSolution> expected;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    for (LinearSystem::Transfer& t : variants[v].system.transfers) t.rate *= 1 + 0.1 * v;
    variants[v].initial[0] = 1 + static_cast<double>(v);
    expected.push_back(SolveExact(variants[v].system, variants[v].initial, variants[v].sources,
                                  variants[v].impulses, base.times));
  }
  std::vector<ExactSolution> got(variants.size());
  std::vector<std::thread> threads;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    threads.emplace_back([&, v] {
      const RandomProblem& p = variants[v];
      got[v] = plan.Solve(p.system, p.initial, p.sources, p.impulses);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t v = 0; v < variants.size(); ++v) {
    EXPECT_FALSE(plan.Check(variants[v].system, variants[v].initial, variants[v].sources,
                            variants[v].impulses));
    EXPECT_TRUE(SameBits(got[v], expected[v])) << "variant " << v;
  }
  LinearSystem other = base.system;
  other.transfers.pop_back();
  const std::optional<std::string> refused =
      plan.Check(other, base.initial, base.sources, base.impulses);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("not those of the plan"), std::string::npos) << *refused;
  EXPECT_TRUE(CheckExactPattern(base.system, {}) == std::nullopt);
  EXPECT_TRUE(CheckExactPattern(base.system, std::vector<double>{2, 1}));
}

}  // namespace
}  // namespace zarnel
