#include "solver/chain_solution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "model/toml_model.h"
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

// Parent in A cleared to Urine at k1; daughter born in A, cleared at k2.
// Parent: A_p = e^{-(l1+k1) t}; the daughter's A follows the two-member
// Bateman form with the effective constants l1 + k1 and l2 + k2:
//   A_d = l2 (e^{-m1 t} - e^{-m2 t}) / (m2 - m1),  m = l + k.
TEST(ChainSolution, ExcretionFlowsAndDailyCollections) {
  const double l1 = kLn2 / 10, l2 = kLn2 / 3, k1 = 0.4, k2 = 1.5;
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
compartments = ["A", "Urine"]
excretion = ["Urine"]
transfers = [["A", "Urine", 1.5]]
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[output]
)" + TimesLine();
  ChainTable table = SolveChain(ReadChainModel(text));
  ASSERT_EQ(table.Rows(), kTimes.size() + 1);
  const double m1 = l1 + k1, m2 = l2 + k2;
  auto parent = [&](double t) { return std::exp(-m1 * t); };
  auto excreted = [&](double t) { return k1 * -std::expm1(-m1 * t) / m1; };  // no decay in the sink
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = table.At(r, 0);
    const std::string at = " at " + std::to_string(t);
    ExpectClose(table.At(r, ColumnIndex(table, "P:A")), parent(t), 1e-10, "P:A" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "P:urine")), excreted(t), 1e-10, "P:urine" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "P:urine_per_d")), k1 * parent(t), 1e-10,
                "flow" + at);
    // A difference of two sink contents: good to rounding of the contents.
    EXPECT_NEAR(table.At(r, ColumnIndex(table, "P:urine_24h")),
                excreted(t) - excreted(std::max(t - 1, 0.0)), 1e-12 * excreted(t))
        << "24 h" << at;
    EXPECT_EQ(table.At(r, ColumnIndex(table, "P:feces_24h")), 0);
    const double daughter = l2 * (std::exp(-m1 * t) - std::exp(-m2 * t)) / (m2 - m1);
    ExpectClose(table.At(r, ColumnIndex(table, "D:A")), daughter, 1e-10, "D:A" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "D:urine_per_d")), k2 * daughter, 1e-10,
                "D flow" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "D:body")), daughter, 1e-10, "D:body" + at);
  }
}

// A nuclide with no parent and no daughter counts its activity as given.
// One compartment emptied into the urine at k, decaying at l: A = e^{-(l+k)t},
// what the urine collected k (1 - e^{-(l+k)t}) / (l + k), and the
// transformations 86400 (1 - e^{-(l+k)t}) / (l + k). The exact solution of a
// single exponential is good to a few units in the last place.
TEST(ChainSolution, ANuclideWithoutParentOrDaughterAtGivenTimes) {
  const double l = kLn2 / 8.02, k = 2.0, m = l + k;
  const ChainModel model = ReadChainModel(R"(
[[nuclide]]
name = "I"
half_life_d = 8.02
compartments = ["Body", "Urine"]
excretion = ["Urine"]
transfers = [["Body", "Urine", 2]]
[[intake]]
nuclide = "I"
into = { Body = 1 }
amount = 1
[output]
times_d = [1]
)");
  const std::vector<double> times = {0.25, 1, 3, 10};
  const Result<ChainTable> solved = SolveChainModelAt(model, times);
  ASSERT_TRUE(solved) << solved.error().Text();
  const ChainTable& table = *solved;
  ASSERT_EQ(table.Rows(), times.size() + 1);
  for (std::size_t r = 1; r < table.Rows(); ++r) {
    const double t = times[r - 1];
    const std::string at = " at " + std::to_string(t);
    EXPECT_EQ(table.At(r, 0), t);
    ExpectClose(table.At(r, ColumnIndex(table, "I:Body")), std::exp(-m * t), 4e-15, "I:Body" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "I:Urine")), k * -std::expm1(-m * t) / m, 4e-15,
                "I:Urine" + at);
    ExpectClose(table.At(r, ColumnIndex(table, "I:U:Body")), 86400 * -std::expm1(-m * t) / m, 4e-15,
                "I:U:Body" + at);
  }
  // Output times that are not after 0 and increasing are refused.
  for (const std::vector<double>& bad :
       {std::vector<double>{1, 1}, std::vector<double>{0, 1}, std::vector<double>{2, 1},
        std::vector<double>{1, std::numeric_limits<double>::infinity()}}) {
    const Result<ChainTable> refused = SolveChainModelAt(model, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the output times must be finite, after 0 and increasing");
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
[[intake]]
nuclide = "P"
into = { A = 1 }
amount = 1
[output]
times_d = [1]
groups = { All = ["A", "B", "Urine"], Out = ["Urine"] }
)";
  ChainTable table = SolveChain(ReadChainModel(text));
  const std::vector<std::string> expected = {
      "time_d",        "P:A",           "P:B",         "P:Urine",     "P:All",
      "P:Out",         "P:U:A",         "P:U:B",       "P:U:All",     "P:urine_per_d",
      "P:feces_per_d", "P:urine_24h",   "P:feces_24h", "P:body",      "D:A",
      "D:B",           "D:All",         "D:U:A",       "D:U:B",       "D:U:All",
      "D:urine_per_d", "D:feces_per_d", "D:urine_24h", "D:feces_24h", "D:body"};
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

}  // namespace
}  // namespace zarnel
