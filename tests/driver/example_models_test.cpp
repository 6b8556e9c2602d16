// The chain models shipped in examples/models: each is solved without a
// warning, and where a daughter shares its parent's kinetics its activity
// follows the closed form of that case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/sample_command.h"
#include "driver/solve_command.h"
#include "model/toml_model.h"
#include "support/chain_tables.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::CsvColumns;
using testing::ReadFileBytes;
using testing::TempDir;

std::vector<std::string> ExampleModels() {
  std::vector<std::string> paths;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZARNEL_SOURCE_DIR) + "/examples/models")) {
    if (entry.path().extension() == ".toml") paths.push_back(entry.path().string());
  }
  return paths;
}

TEST(ExampleModels, EachSolvesWithoutAWarningIntoFiniteNumbers) {
  const std::vector<std::string> models = ExampleModels();
  ASSERT_GE(models.size(), 2u);
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    TempDir dir;
    std::ostringstream out, err;
    ASSERT_EQ(RunSolve({model, dir / "out.csv", {}, ""}, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    for (const auto& [name, values] : CsvColumns(ReadFileBytes(dir / "out.csv"))) {
      for (double v : values) {
        ASSERT_TRUE(std::isfinite(v)) << name;
        if (name != "time_d") {
          ASSERT_GE(v, 0) << name;
        }
      }
    }
  }
}

// The models with an [uncertainty] table sample without a warning.
TEST(ExampleModels, UncertainModelsSample) {
  int uncertain = 0;
  for (const std::string& model : ExampleModels()) {
    SCOPED_TRACE(model);
    Result<TomlModel> read = ParseTomlModel(ReadFileBytes(model), model);
    ASSERT_TRUE(read);
    if (read->model.uncertainty.Empty()) continue;
    ++uncertain;
    TempDir dir;
    SampleOptions options;
    options.model_path = model;
    options.request.sets = 16;
    options.outputs.bands_path = dir / "bands.csv";
    std::ostringstream out, err;
    EXPECT_EQ(RunSample(options, out, err, nullptr), 0) << err.str();
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_GE(uncertain, 1);
}

// Ba-137m shares the kinetics of Cs-137: once its ingrowth is over (after
// some minutes), its activity anywhere is the parent's times the branching
// and lambda_Ba / (lambda_Ba - lambda_Cs).
TEST(ExampleModels, BariumFollowsCaesiumByTheBatemanRatio) {
  const double lambda_cs = std::log(2.0) / 11019;
  const double lambda_ba = std::log(2.0) / 1.772e-3;
  const double ratio = 0.944 * lambda_ba / (lambda_ba - lambda_cs);
  for (const char* name : {"cs137_ba137m_ingestion", "cs137_ba137m_inhalation"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::ostringstream out, err;
    const std::string model = std::string(ZARNEL_SOURCE_DIR) + "/examples/models/" + name + ".toml";
    ASSERT_EQ(RunSolve({model, dir / "out.csv", {}, ""}, out, err), 0) << err.str();
    auto columns = CsvColumns(ReadFileBytes(dir / "out.csv"));
    const std::vector<double>& t = columns.at("time_d");
    int compared = 0;
    for (const char* quantity : {"body", "Blood", "Cs_B", "urine_per_d"}) {
      const std::vector<double>& parent = columns.at(std::string("Cs-137:") + quantity);
      const std::vector<double>& daughter = columns.at(std::string("Ba-137m:") + quantity);
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] < 0.1 || parent[i] < 1e-12) continue;
        EXPECT_NEAR(daughter[i] / parent[i], ratio, 1e-10 * ratio) << quantity << " at " << t[i];
        ++compared;
      }
    }
    EXPECT_GT(compared, 100);
  }
}

}  // namespace
}  // namespace zarnel
