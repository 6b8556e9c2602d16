#include "uncertainty/sensitivity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/toml_model.h"
#include "uncertainty/reference_values.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using testing::ReferenceLines;

// A -> B (k1 = 0.5), B -> Urine (k2 = 0.05), half-life 30 d, 1 Bq into A;
// nothing ever reaches C.
constexpr const char* kChain = R"(title = "chain"
[[nuclide]]
name = "N"
half_life_d = 30
compartments = ["A", "B", "C", "Urine"]
excretion = ["Urine"]
transfers = [["A", "B", 0.5], ["B", "Urine", 0.05]]
[[intake]]
nuclide = "N"
into = { A = 1 }
amount = 1
[output]
times_d = [1, 10, 100]
[uncertainty.transfers]
"A->B" = { lognormal_gsd = 2 }
"B->Urine" = { uniform = [0.01, 0.1] }
)";

// y = a exp(-(k1 + k2) t): one compartment with two outflows, a stable
// nuclide, an acute intake of a; k1 lognormal, k2 uniform, a triangular.
constexpr const char* kProduct = R"(title = "product"
[[nuclide]]
name = "X"
stable = true
compartments = ["A", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["A", "Urine", 0.1], ["A", "Feces", 0.1]]
[[intake]]
nuclide = "X"
into = { A = 1 }
amount = 1
[output]
times_d = [10]
[uncertainty.transfers]
"A->Urine" = { lognormal_gsd = 1.5 }
"A->Feces" = { uniform = [0.05, 0.2] }
[uncertainty.intakes]
"intake[0].amount" = { triangular = [0.5, 1, 2] }
)";

ChainModel ModelOf(const char* text) {
  Result<TomlModel> read = ParseTomlModel(text, "m.toml");
  EXPECT_TRUE(read) << read.error().Text();
  return read->model;
}

std::size_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  ADD_FAILURE() << "no " << name;
  return 0;
}

TEST(Sensitivity, LocalSensitivitiesMatchTheExactDerivatives) {
  // Reference: mpmath's derivative of the closed form of the chain
  // (reference_values.py). The extrapolated central differences are exact
  // to O(h^4) = 1.6e-7 of the third and fifth derivatives in ln k, which
  // are of the order of (k t)^5 here, and the solution to ~1e-14: within
  // 1e-6 absolute of values up to 50.
  const ChainModel model = ModelOf(kChain);
  SensitivityRequest request;
  request.threads = 2;
  Result<SensitivityTable> table = ComputeSensitivity(model, request, nullptr);
  ASSERT_TRUE(table) << table.error().Text();
  EXPECT_FALSE(table->sobol);
  int checked = 0;
  for (const auto& line : ReferenceLines("local")) {
    const std::size_t column = IndexOf(table->columns, "N:" + line[0]);
    std::size_t time = 0;
    while (table->times_d[time] != std::stod(line[1])) ++time;
    const std::size_t parameter = line[2] == "k1" ? 0 : 1;
    const Sensitivity& s = table->At(column, time, parameter);
    ASSERT_TRUE(s.has_local);
    const double expected = std::stod(line[3]);
    EXPECT_NEAR(s.local, expected, 1e-6 * std::max(1.0, std::fabs(expected)))
        << line[0] << " " << line[1] << " " << line[2];
    EXPECT_FALSE(s.has_sobol);
    ++checked;
  }
  EXPECT_EQ(checked, 18);
}

TEST(Sensitivity, SobolIndicesMatchTheExactIndices) {
  // Reference: the exact first-order and total indices of the product model
  // (reference_values.py, from the moments of each factor). Jansen's
  // estimators on 2^13 rows of a Sobol design are within about 0.01 of
  // them; the bootstrap's 95 % ranges, made for independent rows, are wider
  // than the error of a quasi-random design and so hold the exact values.
  const ChainModel model = ModelOf(kProduct);
  SensitivityRequest request;
  request.sobol_rows = 8192;
  request.seed = 3;
  request.columns = {"X:A"};
  request.threads = 4;
  Result<SensitivityTable> table = ComputeSensitivity(model, request, nullptr);
  ASSERT_TRUE(table) << table.error().Text();
  ASSERT_TRUE(table->sobol);
  ASSERT_EQ(table->columns, std::vector<std::string>{"X:A"});
  const std::vector<std::string> names = {"A->Urine", "A->Feces", "intake[0].amount"};
  ASSERT_EQ(table->parameters, names);
  int checked = 0;
  for (const auto& line : ReferenceLines("sobol")) {
    const std::size_t p = line[0] == "k1" ? 0 : line[0] == "k2" ? 1 : 2;
    const Sensitivity& s = table->At(0, 0, p);
    ASSERT_TRUE(s.has_sobol);
    const double first = std::stod(line[1]), total = std::stod(line[2]);
    EXPECT_NEAR(s.first_order, first, 0.015) << line[0];
    EXPECT_NEAR(s.total, total, 0.015) << line[0];
    EXPECT_LE(s.first_order_low, first) << line[0];
    EXPECT_GE(s.first_order_high, first) << line[0];
    EXPECT_LE(s.total_low, total) << line[0];
    EXPECT_GE(s.total_high, total) << line[0];
    EXPECT_LT(s.total_high - s.total_low, 0.1) << line[0];
    ++checked;
  }
  EXPECT_EQ(checked, 3);
  // The local sensitivities of y = a exp(-(k1 + k2) t) at k1 = k2 = 0.1,
  // t = 10, a = 1: -k1 t = -1, -k2 t = -1 and 1.
  EXPECT_NEAR(table->At(0, 0, 0).local, -1, 1e-9);
  EXPECT_NEAR(table->At(0, 0, 1).local, -1, 1e-9);
  EXPECT_NEAR(table->At(0, 0, 2).local, 1, 1e-9);
}

TEST(Sensitivity, AnyThreadsGiveTheSameBits) {
  const ChainModel model = ModelOf(kProduct);
  SensitivityRequest request;
  request.sobol_rows = 100;
  request.threads = 1;
  Result<SensitivityTable> one = ComputeSensitivity(model, request, nullptr);
  request.threads = 8;
  Result<SensitivityTable> eight = ComputeSensitivity(model, request, nullptr);
  ASSERT_TRUE(one && eight);
  EXPECT_EQ(SensitivityCsv(*one), SensitivityCsv(*eight));
}

TEST(Sensitivity, CsvRowsAndEmptyFields) {
  // A result that is 0 (C, which nothing reaches) has no local
  // sensitivity; without --sobol the Sobol fields are empty.
  const ChainModel model = ModelOf(kChain);
  SensitivityRequest request;
  request.columns = {"N:A", "N:C"};
  Result<SensitivityTable> table = ComputeSensitivity(model, request, nullptr);
  ASSERT_TRUE(table);
  const std::string csv = SensitivityCsv(*table);
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
            "column,time_d,parameter,local,first_order,first_order_lo,first_order_hi,total,"
            "total_lo,total_hi\n");
  EXPECT_THAT(csv, HasSubstr("\nN:C,1,A->B,,,,,,,\nN:C,1,B->Urine,,,,,,,\n"));
  EXPECT_THAT(csv, HasSubstr("\nN:A,100,B->Urine,"));
  // 2 columns x 3 times x 2 parameters.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
}

TEST(Sensitivity, Refusals) {
  ChainModel model = ModelOf(kChain);
  SensitivityRequest request;
  request.sobol_rows = kMaxSobolRows + 1;
  Result<SensitivityTable> big = ComputeSensitivity(model, request, nullptr);
  ASSERT_FALSE(big);
  EXPECT_THAT(big.error().message, HasSubstr("--sobol takes at most"));
  request.sobol_rows = 0;
  request.columns = {"nothing"};
  Result<SensitivityTable> column = ComputeSensitivity(model, request, nullptr);
  ASSERT_FALSE(column);
  EXPECT_THAT(column.error().message, HasSubstr("no column nothing"));
  model.uncertainty = {};
  Result<SensitivityTable> none = ComputeSensitivity(model, SensitivityRequest{}, nullptr);
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message, HasSubstr("has no [uncertainty] table"));
}

}  // namespace
}  // namespace zarnel
