// A legacy model converted to the TOML form and solved gives the numbers of
// the legacy model's own exact solution.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/legacy_conversion.h"
#include "model/model_input.h"
#include "model/toml_model.h"
#include "model/toml_model_writer.h"
#include "solver/chain_solution.h"
#include "text/file_channel.h"
#include "text/file_system.h"

namespace zarnel {
namespace {

// For each bundled example, the legacy model is converted to the TOML chain form, written out as
// text, parsed back and solved. The test thus covers the writer and the reader as well as the
// conversion, and compares the solved table with the legacy model's own exact chain solution at
// the same times.
TEST(ChainRoundTrip, BundledModelsGiveTheLegacyExactNumbers) {
  for (const char* name : {"cs137_ingestion", "cs137_inhalation_f", "i131_chronic"}) {
    SCOPED_TRACE(name);
    FileSystem fs(ZARNEL_SOURCE_DIR "/examples");
    // A missing time-grid file reads as an empty string, so the failure shows up as a parse error
    // with its text rather than as an exception.
    Result<ReportTimes> times_read = ReadTimeGrid(ReadFileText(fs, kTimeGridFile).value_or(""));
    ASSERT_TRUE(times_read) << times_read.error().Text();
    const std::string file = ModelFilePath(name);
    Result<Model> read_model = ReadLegacyModel(ReadFileText(fs, file).value_or(""), file);
    ASSERT_TRUE(read_model) << read_model.error().Text();
    auto legacy = std::make_unique<Model>(std::move(*read_model));
    // The report times must be set here, before Ntimes and TimeGrid are read below.
    SetReportTimes(*legacy, *times_read);
    const int Ntimes = legacy->Ntimes;

    const Result<LegacyConversion> conversion = ChainModelFromLegacy(*legacy, "N", name);
    ASSERT_TRUE(conversion) << conversion.error().Text();
    // The table must come from the parsed text and not from conversion->model, or the writer and
    // reader would go untested.
    const Result<TomlModel> read = ParseTomlModel(TomlModelText(conversion->model, {}), "n.toml");
    ASSERT_TRUE(read) << read.error().Text();
    const Result<ChainTable> solved = SolveChainModel(read->model);
    ASSERT_TRUE(solved) << solved.error().Text();
    const ChainTable& table = *solved;

    // The legacy run's exact solution: the store number for number.
    std::vector<double> times = {0};
    // TimeGrid is read from index 1 through Ntimes; with the leading 0 this gives the table's row
    // count, asserted below.
    for (int k = 1; k <= Ntimes; ++k) times.push_back(legacy->TimeGrid[k]);
    const Result<ChainStates> exact = SolveChainStates(LegacyChainModel(*legacy, "N"), times);
    ASSERT_TRUE(exact) << exact.error().Text();
    ASSERT_EQ(table.Rows(), times.size());

    // Column 1 + i is compartment i + 1; the U columns follow the groups.
    const int n = legacy->Ncomp;
    // The largest activity of any compartment at any time sets an absolute floor of 1e-15 of it.
    // Compartments near zero are then not held to a relative tolerance that rounding cannot meet.
    double largest = 0;
    for (std::size_t r = 0; r < times.size(); ++r) {
      for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(exact->Activity(r, 0, i)));
    }
    for (std::size_t r = 0; r < times.size(); ++r) {
      EXPECT_EQ(table.At(r, 0), times[r]);
      for (int i = 0; i < n; ++i) {
        const double mine = table.At(r, 1 + static_cast<std::size_t>(i));
        const double theirs = exact->Activity(r, 0, static_cast<std::size_t>(i));
        EXPECT_LE(std::fabs(mine - theirs), 1e-10 * std::fabs(theirs) + 1e-15 * largest)
            << legacy->NameList[i + 1] << " at " << times[r] << ": " << mine << " against "
            << theirs;
      }
    }
    // Transformations of the body compartments, by name.
    for (int i = 0; i < n; ++i) {
      const std::string& compartment = legacy->NameList[i + 1];
      // Excretion compartments are skipped, so no U column is required for them.
      if (compartment == "excreta" || compartment == "feces" || compartment == "urine") continue;
      // Column 0 holds the time, so 0 doubles as "not found" for the assertion below. If a name
      // matched twice, the last match would win.
      std::size_t column = 0;
      for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (table.columns[c] == "N:U:" + compartment) column = c;
      }
      ASSERT_NE(column, 0u) << compartment;
      for (std::size_t r = 0; r < times.size(); ++r) {
        const double theirs = exact->Transformations(r, 0, static_cast<std::size_t>(i));
        // Transformations get the relative tolerance with only a tiny absolute floor, not one
        // scaled to the largest value.
        EXPECT_LE(std::fabs(table.At(r, column) - theirs), 1e-10 * std::fabs(theirs) + 1e-300)
            << "U:" << compartment << " at " << times[r];
      }
    }
  }
}

}  // namespace
}  // namespace zarnel
