#include "solver/chain_solution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "model/toml_model.h"
#include "solver/excreta_samples.h"
#include "support/chain_tables.h"

namespace zarnel {
namespace {

constexpr double kLn2 = std::numbers::ln2;

using testing::ColumnIndex;
using testing::ReadChainModel;
using testing::SolveChain;

// Relative agreement to `tolerance` (absolute below 1e-300).
void ExpectClose(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected) + 1e-300)
      << what << ": " << actual << " against " << expected;
}

// Output times spanning short to long against the half-lives used.
const std::vector<double> kTimes = {0.01, 0.1, 0.5, 1, 2, 5, 10, 30, 100, 1000};

std::string TimesLine() {
  std::string line = "times_d = [";
  for (std::size_t i = 0; i < kTimes.size(); ++i)
    line += (i ? ", " : "") + std::to_string(kTimes[i]);
  return line + "]\n";
}

// Bateman's solution for a chain 1 -> 2 -> ... -> n with one atom count
// N1(0) = A1(0) / l1 at the start: the activity of member n is
//   A_n(t) = A1(0) (prod_{k<n} b_k l_{k+1}) sum_i e^{-l_i t} / prod_{j != i} (l_j - l_i)
// (H. Bateman, Proc. Cambridge Phil. Soc. 15 (1910) 423), and its integral
// replaces e^{-l_i t} by (1 - e^{-l_i t}) / l_i.
struct Bateman {
  std::vector<double> lambda;     // per day
  std::vector<double> branching;  // member k to k + 1
  double Activity(std::size_t n, double t, bool integral) const {
    double factor = 1;
    for (std::size_t k = 0; k < n; ++k) factor *= branching[k] * lambda[k + 1];
    double sum = 0;
    for (std::size_t i = 0; i <= n; ++i) {
      double denominator = 1;
      for (std::size_t j = 0; j <= n; ++j) {
        if (j != i) denominator *= lambda[j] - lambda[i];
      }
      const double e =
          integral ? -std::expm1(-lambda[i] * t) / lambda[i] : std::exp(-lambda[i] * t);
      sum += e / denominator;
    }
    return factor * sum;
  }
};

std::string ChainText(const std::vector<double>& half_lives, const std::vector<double>& branching) {
  std::string text;
  for (std::size_t k = 0; k < half_lives.size(); ++k) {
    text += "[[nuclide]]\nname = \"N" + std::to_string(k) +
            "\"\nhalf_life_d = " + std::to_string(half_lives[k]) + "\ncompartments = [\"A\"]\n";
    if (k + 1 < half_lives.size()) {
      text += "daughters = [{ name = \"N" + std::to_string(k + 1) +
              "\", branching = " + std::to_string(branching[k]) + " }]\n";
    }
  }
  return text + "[[intake]]\nnuclide = \"N0\"\ninto = { A = 1 }\namount = 1\n[output]\n" +
         TimesLine();
}

TEST(ChainSolution, BatemanChainsOfTwoAndThree) {
  struct Case {
    const char* name;
    std::vector<double> half_lives;
    std::vector<double> branching;
  } cases[] = {
      {"two members", {8, 2}, {1}},
      {"two members, branching", {8, 2}, {0.3}},
      {"two members, short-lived parent", {0.5, 30}, {1}},
      {"three members", {20, 3, 0.7}, {1, 1}},
      {"three members, branching", {20, 3, 0.7}, {0.6, 0.8}},
      {"Cs-137 and Ba-137m", {11019, 1.772e-3}, {0.944}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainTable table = SolveChain(ReadChainModel(ChainText(c.half_lives, c.branching)));
    Bateman bateman;
    for (double h : c.half_lives) bateman.lambda.push_back(kLn2 / std::stod(std::to_string(h)));
    bateman.branching = c.branching;
    ASSERT_EQ(table.Rows(), kTimes.size() + 1);
    for (std::size_t n = 0; n < c.half_lives.size(); ++n) {
      const std::string name = "N" + std::to_string(n);
      for (std::size_t r = 1; r < table.Rows(); ++r) {
        const double t = table.At(r, 0);
        const std::string what = name + " at " + std::to_string(t);
        ExpectClose(table.At(r, ColumnIndex(table, name + ":A")), bateman.Activity(n, t, false),
                    1e-10, what);
        ExpectClose(table.At(r, ColumnIndex(table, name + ":U:A")),
                    86400 * bateman.Activity(n, t, true), 1e-10, "U of " + what);
        EXPECT_EQ(table.At(r, ColumnIndex(table, name + ":body")),
                  table.At(r, ColumnIndex(table, name + ":A")));
      }
      // Row 0: only the intake.
      EXPECT_EQ(table.At(0, ColumnIndex(table, name + ":A")), n == 0 ? 1.0 : 0.0);
    }
  }
}

// The integral of e^{-c u} over [s, t]: (e^{-c s} - e^{-c t}) / c, without
// cancellation.
double Window(double c, double s, double t) {
  return c == 0 ? t - s : std::exp(-c * s) * -std::expm1(-c * (t - s)) / c;
}

// One compartment A cleared to a sink at k, decay l, 1 Bq at 0: A(u) =
// e^{-(l + k) u}. What a sample collected over (s, t] holds at t, each
// excreted atom decaying in the bottle until t:
//   S(t) = int_s^t k A(u) e^{-l (t - u)} du = e^{-l t} (e^{-k s} - e^{-k t}),
// s = max(t - 1, 0); a stable nuclide (l = 0) keeps what it collected.
TEST(ChainSolution, DailySampleOfOneCompartmentDecaysInTheBottle) {
  struct Case {
    const char* name;
    const char* half_life;  // TOML; "" for a stable nuclide
    double k;
    const char* sink;    // its name
    const char* column;  // the 24-hour column it fills
    const char* other;   // the one it leaves at 0
  } cases[] = {
      {"long-lived, urine", "3000", 0.3, "Urine", "urine_24h", "feces_24h"},
      {"I-131-like, urine", "8.02", 2.0, "urine", "urine_24h", "feces_24h"},
      {"short-lived, faeces", "0.25", 0.9, "Faeces", "feces_24h", "urine_24h"},
      {"fast clearance, feces", "5", 40, "FECES", "feces_24h", "urine_24h"},
      {"stable, urine", "", 0.7, "Urine", "urine_24h", "feces_24h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool stable = std::string(c.half_life).empty();
    const std::string text =
        std::string("[[nuclide]]\nname = \"X\"\n") +
        (stable ? "stable = true\n" : "half_life_d = " + std::string(c.half_life) + "\n") +
        "compartments = [\"A\", \"" + c.sink + "\"]\nexcretion = [\"" + c.sink +
        "\"]\ntransfers = [[\"A\", \"" + c.sink + "\", " + std::to_string(c.k) +
        "]]\n[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\namount = 1\n[output]\n"
        "times_d = [0.01, 0.5, 1, 1.25, 2, 7, 30, 100, 400]\n";
    ChainTable table = SolveChain(ReadChainModel(text));
    const double l = stable ? 0 : kLn2 / std::stod(c.half_life);
    for (std::size_t r = 1; r < table.Rows(); ++r) {
      const double t = table.At(r, 0);
      const double s = std::max(t - 1, 0.0);
      const double sample = std::exp(-l * t) * c.k * Window(c.k, s, t);
      const std::string at = " at " + std::to_string(t);
      ExpectClose(table.At(r, ColumnIndex(table, std::string("X:") + c.column)), sample, 1e-12,
                  c.column + at);
      EXPECT_EQ(table.At(r, ColumnIndex(table, std::string("X:") + c.other)), 0) << at;
    }
    EXPECT_EQ(table.At(0, ColumnIndex(table, std::string("X:") + c.column)), 0);
  }
}

// Parent in A cleared to its urine at k1; daughter born in A, cleared at k2
// to its own urine or not at all. Parent: A_p = e^{-m1 u}; the daughter's
// A follows the two-member Bateman form with m = l + k:
//   A_d = l2 (e^{-m1 u} - e^{-m2 u}) / (m2 - m1).
// The daughter's urine sample over (s, t] at t holds what the daughter's A
// excreted, decayed in the bottle,
//   k2 l2 / (m2 - m1) e^{-l2 t} [W(m1 - l2) - W(k2)],
// and what the parent's excreted atoms made in the bottle (an atom excreted
// at u gives l2 l1 / (l2 - l1) (e^{-l1 (t-u)} - e^{-l2 (t-u)}) of activity at
// t),
//   k1 l2 / (l2 - l1) [e^{-l1 t} W(k1) - e^{-l2 t} W(m1 - l2)],
// with W(c) the integral of e^{-c u} over [s, t].
TEST(ChainSolution, ExcretionFlowsAndDailySamplesOfAParentAndItsDaughter) {
  const double l1 = kLn2 / 10, l2 = kLn2 / 3, k1 = 0.4;
  for (const double k2 : {1.5, 0.0}) {
    SCOPED_TRACE(k2 == 0 ? "daughter without urine" : "daughter with urine");
    const std::string daughter_text =
        k2 == 0 ? "compartments = [\"A\"]\n"
                : "compartments = [\"A\", \"Urine\"]\nexcretion = [\"Urine\"]\n"
                  "transfers = [[\"A\", \"Urine\", 1.5]]\n";
    const std::string text = R"(
[[nuclide]]
name = "P"
half_life_d = 10
daughters = [{ name = "D", branching = 1 }]
compartments = ["A", "urine"]
excretion = ["urine"]
transfers = [["A", "urine", 0.4]]
[[nuclide]]
name = "D"
half_life_d = 3
)" + daughter_text + R"([[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[output]
)" + TimesLine();
    ChainTable table = SolveChain(ReadChainModel(text));
    const double m1 = l1 + k1, m2 = l2 + k2;
    auto parent = [&](double t) { return std::exp(-m1 * t); };
    // Cumulative: counted when it left the body, no decay in the sink.
    auto excreted = [&](double t) { return k1 * Window(m1, 0, t); };
    for (std::size_t r = 1; r < table.Rows(); ++r) {
      const double t = table.At(r, 0);
      const double s = std::max(t - 1, 0.0);
      const std::string at = " at " + std::to_string(t);
      ExpectClose(table.At(r, ColumnIndex(table, "P:A")), parent(t), 1e-10, "P:A" + at);
      ExpectClose(table.At(r, ColumnIndex(table, "P:urine")), excreted(t), 1e-10, "P:urine" + at);
      ExpectClose(table.At(r, ColumnIndex(table, "P:urine_per_d")), k1 * parent(t), 1e-10,
                  "flow" + at);
      ExpectClose(table.At(r, ColumnIndex(table, "P:urine_24h")),
                  std::exp(-l1 * t) * k1 * Window(k1, s, t), 1e-12, "P:urine_24h" + at);
      EXPECT_EQ(table.At(r, ColumnIndex(table, "P:feces_24h")), 0);
      const double daughter = l2 * (std::exp(-m1 * t) - std::exp(-m2 * t)) / (m2 - m1);
      ExpectClose(table.At(r, ColumnIndex(table, "D:A")), daughter, 1e-10, "D:A" + at);
      ExpectClose(table.At(r, ColumnIndex(table, "D:body")), daughter, 1e-10, "D:body" + at);
      const double grown =
          k1 * l2 / (l2 - l1) *
          (std::exp(-l1 * t) * Window(k1, s, t) - std::exp(-l2 * t) * Window(m1 - l2, s, t));
      const double own =
          k2 * l2 / (m2 - m1) * std::exp(-l2 * t) * (Window(m1 - l2, s, t) - Window(k2, s, t));
      ExpectClose(table.At(r, ColumnIndex(table, "D:urine_24h")), grown + own, 1e-10,
                  "D:urine_24h" + at);
      ExpectClose(table.At(r, ColumnIndex(table, "D:urine_per_d")), k2 * daughter, 1e-10,
                  "D flow" + at);
    }
  }
}

// The daughter recycles between B and C (B -> C at a, C -> B at c) and is
// born in B only. With s(t) = b l1 N_p(t) = b e^{-l1 t} (atoms, A_p(0) = 1),
// S = B + C follows Bateman's two-member form, and D = a B - c C obeys
// dD/dt = a s - (l2 + a + c) D, so
//   S = b (e^{-l1 t} - e^{-l2 t}) / (l2 - l1),
//   D = a b (e^{-l1 t} - e^{-mu t}) / (mu - l1),  mu = l2 + a + c,
//   B = (c S + D) / (a + c),  C = (a S - D) / (a + c)  (atoms; x l2 for activity).
TEST(ChainSolution, DaughterThatRecycles) {
  const double l1 = kLn2 / 50, l2 = kLn2 / 4, a = 2, c = 0.7, b = 0.9;
  const std::string text = R"(
[[nuclide]]
name = "P"
half_life_d = 50
daughters = [{ name = "D", branching = 0.9 }]
compartments = ["B"]
[[nuclide]]
name = "D"
half_life_d = 4
compartments = ["B", "C"]
transfers = [["B", "C", 2], ["C", "B", 0.7]]
[[intake]]
nuclide = "P"
into = { B = 1 }
amount = 1
[output]
)" + TimesLine();
  ChainTable table = SolveChain(ReadChainModel(text));
  ASSERT_EQ(table.Rows(), kTimes.size() + 1);
  const double mu = l2 + a + c;
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = table.At(r, 0);
    const double s = b * (std::exp(-l1 * t) - std::exp(-l2 * t)) / (l2 - l1);
    const double d = a * b * (std::exp(-l1 * t) - std::exp(-mu * t)) / (mu - l1);
    const std::string at = " at " + std::to_string(t);
    ExpectClose(table.At(r, ColumnIndex(table, "D:B")), l2 * (c * s + d) / (a + c), 1e-10,
                "D:B" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "D:C")), l2 * (a * s - d) / (a + c), 1e-10,
                "D:C" + at);
  }
}

// One compartment cleared at k with decay l: an acute 1 Bq at 0, another
// 2 Bq at 5 d and a constant 3 Bq/d over [2, 20) d, superposed:
//   A(t) = e^{-m t} + 2 e^{-m (t-5)} [t >= 5]
//        + 3 (e^{-m (t - min(t, 20))} - e^{-m (t - 2)}) / m [t > 2],  m = l + k.
TEST(ChainSolution, AcuteAndChronicIntakesCombined) {
  const double m = kLn2 / 6 + 0.2;
  const std::string text = R"(
[[nuclide]]
name = "P"
half_life_d = 6
compartments = ["A", "Feces"]
excretion = ["Feces"]
transfers = [["A", "Feces", 0.2]]
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 2
at_d = 5
[[intake]]
nuclide = "P"
into = { A = 1 }
rate_per_d = 3
from_d = 2
to_d = 20
[output]
times_d = [1, 2, 3, 4.5, 5, 6, 10, 19.5, 20, 21, 30, 100]
)";
  ChainTable table = SolveChain(ReadChainModel(text));
  ASSERT_EQ(table.Rows(), 13u);  // time 0 and the 12 output times
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = table.At(r, 0);
    double expected = std::exp(-m * t);
    if (t >= 5) expected += 2 * std::exp(-m * (t - 5));
    if (t > 2)
      expected += 3 * (std::exp(-m * (t - std::min(t, 20.0))) - std::exp(-m * (t - 2))) / m;
    ExpectClose(table.At(r, ColumnIndex(table, "P:A")), expected, 1e-10,
                "P:A at " + std::to_string(t));
    ExpectClose(table.At(r, ColumnIndex(table, "P:feces_per_d")), 0.2 * expected, 1e-10, "flow");
  }
}

// Daughters born in St, which Y lacks, go to GI by born_in; those born in
// Blood go to Y's Blood. With no transfers out of either, each holds
// Bateman's daughter of what its parent compartment holds.
TEST(ChainSolution, BornInRoutesDaughters) {
  const std::string text = R"(
[[nuclide]]
name = "X"
half_life_d = 9
daughters = [{ name = "Y", branching = 1 }]
compartments = ["St", "Blood"]
[[nuclide]]
name = "Y"
half_life_d = 2
compartments = ["GI", "Blood", "Other"]
born_in = { St = "GI" }
[[intake]]
nuclide = "X"
into = { St = 0.25, Blood = 0.75 }
amount = 4
[output]
)" + TimesLine();
  ChainTable table = SolveChain(ReadChainModel(text));
  ASSERT_EQ(table.Rows(), kTimes.size() + 1);
  Bateman bateman{{kLn2 / 9, kLn2 / 2}, {1}};
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = table.At(r, 0);
    ExpectClose(table.At(r, ColumnIndex(table, "Y:GI")), 1 * bateman.Activity(1, t, false), 1e-10,
                "GI");
    ExpectClose(table.At(r, ColumnIndex(table, "Y:Blood")), 3 * bateman.Activity(1, t, false),
                1e-10, "Blood");
    EXPECT_EQ(table.At(r, ColumnIndex(table, "Y:Other")), 0);
  }
}

TEST(ChainSolution, ColumnsInTheirOrder) {
  const std::string text = R"(
[[nuclide]]
name = "P"
half_life_d = 6
daughters = [{ name = "D", branching = 1 }]
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 0.2]]
[[nuclide]]
name = "D"
half_life_d = 1
compartments = ["A", "B"]
[[nuclide]]
name = "S"
stable = true
compartments = ["A", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 0.5]]
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[[intake]]
nuclide = "S"
into = { A = 1 }
amount = 1
[output]
times_d = [1]
groups = { All = ["A", "B", "Urine"], Out = ["Urine"] }
)";
  ChainTable table = SolveChain(ReadChainModel(text));
  // A stable nuclide makes no nuclear transformations: no U columns.
  const std::vector<std::string> expected = {
      "time_d",        "P:A",           "P:B",         "P:Urine",     "P:All",
      "P:Out",         "P:U:A",         "P:U:B",       "P:U:All",     "P:urine_per_d",
      "P:feces_per_d", "P:urine_24h",   "P:feces_24h", "P:body",      "D:A",
      "D:B",           "D:All",         "D:U:A",       "D:U:B",       "D:U:All",
      "D:urine_per_d", "D:feces_per_d", "D:urine_24h", "D:feces_24h", "D:body",
      "S:A",           "S:Urine",       "S:All",       "S:Out",       "S:urine_per_d",
      "S:feces_per_d", "S:urine_24h",   "S:feces_24h", "S:body"};
  EXPECT_EQ(table.columns, expected);
  EXPECT_EQ(table.Rows(), 2u);
}

// 1,000 compartments in a row (0 -> 1 -> ... -> 999, each at k per day,
// the last keeps what it gets) hold the Poisson terms
// A_n(t) = e^{-(l + k) t} (k t)^n / n!; checked where A_n >= 1e-20 (far
// down the tail the solver keeps less than ten digits).
TEST(ChainSolution, ThousandCompartments) {
  constexpr int kCount = 1000;
  constexpr double kFloor = 1e-20;
  const double k = 2, l = kLn2 / 1000;
  std::string text = "[[nuclide]]\nname = \"P\"\nhalf_life_d = 1000\ncompartments = [";
  for (int n = 0; n < kCount; ++n) text += (n ? ", \"C" : "\"C") + std::to_string(n) + "\"";
  text += "]\ntransfers = [";
  for (int n = 0; n + 1 < kCount; ++n) {
    text +=
        (n ? ", [\"C" : "[\"C") + std::to_string(n) + "\", \"C" + std::to_string(n + 1) + "\", 2]";
  }
  text +=
      "]\n[[intake]]\nnuclide = \"P\"\ninto = { C0 = 1 }\namount = 1\n[output]\n"
      "times_d = [1, 10, 100, 250, 400, 500]\n";
  ChainTable table = SolveChain(ReadChainModel(text));
  ASSERT_EQ(table.Rows(), 7u);  // time 0 and the 6 output times
  int checked = 0;
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = table.At(r, 0);
    for (int n = 0; n + 1 < kCount; ++n) {
      const double log_a = -(l + k) * t + n * std::log(k * t) - std::lgamma(n + 1.0);
      if (log_a < std::log(kFloor)) continue;
      ++checked;
      ExpectClose(table.At(r, 1 + n), std::exp(log_a), 1e-9,
                  "C" + std::to_string(n) + " at " + std::to_string(t));
    }
  }
  EXPECT_GT(checked, 1000);
}

// 10,000 output times on a grid: every row of a single compartment.
TEST(ChainSolution, TenThousandOutputTimes) {
  const std::string text = R"(
[[nuclide]]
name = "P"
half_life_d = 30
compartments = ["A", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 0.05]]
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[output]
grid = { from_d = 0.001, to_d = 1000, per_decade = 1667 }
)";
  ChainModel model = ReadChainModel(text);
  ASSERT_GE(model.times_d.size(), 10000u);
  ChainTable table = SolveChain(model);
  ASSERT_EQ(table.Rows(), model.times_d.size() + 1);
  const double m = kLn2 / 30 + 0.05;
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = table.At(r, 0);
    ASSERT_EQ(t, model.times_d[r - 1]);
    ExpectClose(table.At(r, 1), std::exp(-m * t), 1e-10, "A at " + std::to_string(t));
  }
}

// A parent and its daughter with urine and faeces, an acute intake at 0 and
// one inside collections, and a constant intake that starts and stops
// inside collections: every kind of collection the samples know.
constexpr const char* kChainWithIntakes = R"(
[[nuclide]]
name = "P"
half_life_d = 10
daughters = [{ name = "D", branching = 0.8 }]
compartments = ["A", "B", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["A", "B", 0.7], ["B", "A", 0.05], ["A", "Urine", 0.3], ["B", "Feces", 0.02]]
[[nuclide]]
name = "D"
half_life_d = 3
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "B", 0.4], ["B", "Urine", 0.1]]
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[[intake]]
nuclide = "P"
into = { B = 1 }
amount = 2
at_d = 2.5
[[intake]]
nuclide = "D"
into = { A = 1 }
rate_per_d = 0.5
from_d = 3.25
to_d = 4000.75
[output]
times_d = [1]
)";

// The times of the solution beside the output times: 0, each output time
// and the start of its collection.
std::vector<double> WithCollectionStarts(const std::vector<double>& output) {
  std::vector<double> times = {0};
  for (double t : output) {
    times.push_back(t);
    times.push_back(std::max(t - 1, 0.0));
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// The rows come out one by one, in order, each as soon as its samples are
// known, the samples worked out kSampleChunk output times at a time. Against
// the states of the whole solution at once (SolveChainStates) and the
// samples of each chunk's collections from those states, every number is
// the same to the last bit, over chunk boundaries that output times below
// 1 d share a start at 0 across, rows that wait for the next chunk's starts
// (output times more than a day apart), and more than two chunks. Against
// the samples of all collections at once, which form the solver's levels
// for all of them, they agree to rounding.
TEST(ChainSolution, StreamedRowsAreTheWholeSolutionChunkByChunk) {
  std::vector<double> apart;  // 1.5 d apart: every row waits for its chunk
  for (int k = 1; k <= 9000; ++k) apart.push_back(1.5 * k);
  std::vector<double> dense;  // 1500 per decade from 0.001 d: 4500 below 1 d
  for (int k = 0; k < 10500; ++k) dense.push_back(0.001 * std::pow(10.0, k / 1500.0));
  const struct {
    const char* name;
    std::vector<double> times;
  } cases[] = {{"dense", dense}, {"apart", apart}, {"few", {0.5, 1, 2.7, 100}}};
  ChainModel model = ReadChainModel(kChainWithIntakes);
  const std::vector<std::string> columns = ChainColumns(model);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.times_d = c.times;
    std::vector<double> rows;
    std::size_t calls = 0;
    ASSERT_TRUE(SolveChainModelRows(model, c.times, [&](std::span<const double> row) -> Status {
      EXPECT_EQ(row.size(), columns.size());
      rows.insert(rows.end(), row.begin(), row.end());
      ++calls;
      return {};
    }));
    ASSERT_EQ(calls, c.times.size() + 1);

    const std::vector<double> times = WithCollectionStarts(c.times);
    const Result<ChainStates> states = SolveChainStates(model, times);
    ASSERT_TRUE(states);
    auto solution_row = [&](double t) {
      return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) -
                                      times.begin());
    };
    const ChainProblem& problem = states->Problem();
    const SampleInputs inputs{&problem.system,  problem.initial, problem.sources,
                              problem.impulses, &problem.state,  problem.activity_factor};
    auto samples_of = [&](std::size_t first, std::size_t count) {
      ExcretaSampleTable samples;
      const std::span<const double> part = std::span<const double>(c.times).subspan(first, count);
      EXPECT_EQ(CollectExcretaSamples(
                    model, inputs, part,
                    [&](std::size_t k) {
                      return states->States(solution_row(std::max(part[k] - 1, 0.0)));
                    },
                    samples),
                std::nullopt);
      return samples;
    };
    const ExcretaSampleTable whole = samples_of(0, c.times.size());
    const std::size_t width = columns.size();
    auto at_column = [&](std::string_view name) {
      return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                      columns.begin());
    };
    const std::size_t p_a = at_column("P:A"), p_u = at_column("P:U:B"), d_b = at_column("D:B"),
                      d_urine_24h = at_column("D:urine_24h"),
                      p_feces_24h = at_column("P:feces_24h");
    ASSERT_LT(std::max({p_a, p_u, d_b, d_urine_24h, p_feces_24h}), width);
    for (std::size_t first = 0; first < c.times.size(); first += kSampleChunk) {
      const std::size_t count = std::min(kSampleChunk, c.times.size() - first);
      const ExcretaSampleTable chunk = samples_of(first, count);
      for (std::size_t j = 0; j < count; ++j) {
        const std::size_t k = first + j;
        const std::span<const double> row =
            std::span<const double>(rows).subspan((k + 1) * width, width);
        const std::size_t i = solution_row(c.times[k]);
        const std::string at = " at " + std::to_string(c.times[k]);
        ASSERT_EQ(row[0], c.times[k]);
        EXPECT_EQ(row[p_a], states->Activity(i, 0, 0)) << at;
        EXPECT_EQ(row[p_u], states->Transformations(i, 0, 1)) << at;
        EXPECT_EQ(row[d_b], states->Activity(i, 1, 1)) << at;
        EXPECT_EQ(row[p_feces_24h], chunk.feces[j * 2]) << at;
        EXPECT_EQ(row[d_urine_24h], chunk.urine[j * 2 + 1]) << at;
        // Rounding of the levels formed for other collections (a few
        // operations of relative error 1e-16 each).
        ExpectClose(row[d_urine_24h], whole.urine[k * 2 + 1], 1e-12, "D:urine_24h" + at);
        ExpectClose(row[p_feces_24h], whole.feces[k * 2], 1e-12, "P:feces_24h" + at);
      }
    }
    // The collected table is the streamed rows.
    const Result<ChainTable> table = SolveChainModelAt(model, c.times);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns, columns);
    EXPECT_TRUE(table->values == rows);
  }
}

// An error from the sink stops the solve and comes back; a row with a
// number that is not finite (the transformations of 1e308 Bq of a
// nuclide of half-life 0.01 d overflow) is refused before it is handed on.
TEST(ChainSolution, StreamingStopsAtTheSinksErrorAndAtANumberNotFinite) {
  ChainModel model = ReadChainModel(kChainWithIntakes);
  std::vector<double> times;
  for (int k = 1; k <= 5000; ++k) times.push_back(0.01 * k);
  std::size_t calls = 0;
  const Status stopped = SolveChainModelRows(model, times, [&](std::span<const double>) -> Status {
    if (++calls == 4500) return OutputProblem("out.csv", "cannot be written: No space left");
    return {};
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Text(), "out.csv: cannot be written: No space left");
  EXPECT_EQ(calls, 4500u);

  ChainModel overflowing = ReadChainModel(R"(
[[nuclide]]
name = "P"
half_life_d = 0.01
compartments = ["A"]
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[output]
times_d = [1e-9, 1, 2]
)");
  overflowing.intakes[0].amount_bq = 1e308;  // beyond what the reader takes
  calls = 0;
  const Status refused =
      SolveChainModelRows(overflowing, overflowing.times_d, [&](std::span<const double> row) {
        for (double x : row) EXPECT_TRUE(std::isfinite(x));
        ++calls;
        return Status{};
      });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the solution holds a number that is not finite");
  EXPECT_EQ(calls, 2u);  // 0 and 1e-9 d
}

}  // namespace
}  // namespace zarnel
