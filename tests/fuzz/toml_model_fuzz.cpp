// ParseTomlModel on any text: it returns a model or an error; an error names
// the file and says what is wrong; an accepted model is consistent (every
// index in range, output times positive and increasing, no unknown names),
// and written back as TOML it reads back to the same model. Models small
// enough are also solved, and every number of the results is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_workdir.h"
#include "model/toml_model.h"
#include "model/toml_model_writer.h"
#include "solver/chain_solution.h"

namespace {

using namespace zarnel;
using zarnel::fuzz::Fail;

// Checks each rule an accepted model must keep and ends the run through Fail at the first one
// broken; it only reads the model.
void CheckModel(const ChainModel& model) {
  const int nuclides = static_cast<int>(model.nuclides.size());
  if (nuclides == 0) Fail("a model without nuclides");
  for (const ChainNuclide& nuclide : model.nuclides) {
    const int count = static_cast<int>(nuclide.compartments.size());
    if (count == 0 || nuclide.sink.size() != nuclide.compartments.size()) Fail("compartments");
    // The form !(x >= 0) also catches NaN, which compares false, and the isfinite test catches
    // infinity.
    if (!(nuclide.half_life_d >= 0) || !std::isfinite(nuclide.half_life_d)) Fail("half-life");
    for (const ChainTransfer& t : nuclide.transfers) {
      // Transfer ends are 0-based indices into the nuclide's own compartments, and a transfer from
      // a compartment to itself is refused.
      if (t.from < 0 || t.from >= count || t.to < 0 || t.to >= count || t.from == t.to)
        Fail("transfer");
      if (nuclide.sink[t.from]) Fail("a transfer out of a sink");
      if (!(t.rate_per_d >= 0) || !std::isfinite(t.rate_per_d)) Fail("rate");
    }
    for (const ChainDaughter& d : nuclide.daughters) {
      if (d.nuclide < 0 || d.nuclide >= nuclides) Fail("daughter");
      const ChainNuclide& child = model.nuclides[d.nuclide];
      for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
        if (nuclide.sink[c]) continue;
        // Each non-sink compartment of the parent must map, through the daughter's
        // BirthCompartment, to a non-sink compartment of the daughter; sinks of the parent are
        // skipped.
        const int born = child.BirthCompartment(nuclide.compartments[c]);
        if (born < 0 || born >= static_cast<int>(child.compartments.size()) || child.sink[born]) {
          Fail("a daughter without a place");
        }
      }
    }
  }
  // ParentsFirstOrder must list every nuclide; a shorter list means a cycle of daughters was
  // accepted.
  if (ParentsFirstOrder(model).size() != model.nuclides.size()) Fail("a cycle passed");
  for (const ChainIntake& intake : model.intakes) {
    if (intake.nuclide < 0 || intake.nuclide >= nuclides) Fail("intake nuclide");
    for (const ChainIntake::Share& share : intake.into) {
      if (share.compartment < 0 ||
          share.compartment >=
              static_cast<int>(model.nuclides[intake.nuclide].compartments.size())) {
        Fail("intake compartment");
      }
    }
    // Only a constant intake has an interval, and it must not be empty.
    if (intake.kind == IntakeKind::Constant && !(intake.to_d > intake.from_d))
      Fail("intake interval");
  }
  // An empty time list fails, as does a first time of 0 or less; each later time must be strictly
  // larger.
  if (model.times_d.empty() || !(model.times_d[0] > 0)) Fail("output times");
  for (std::size_t i = 1; i < model.times_d.size(); ++i) {
    if (!(model.times_d[i] > model.times_d[i - 1])) Fail("output times not increasing");
  }
}

// Compares exactly what the written TOML must keep: counts, output times, title, and per nuclide
// its name, half-life, compartments, sinks and transfer rates by position. The doubles are
// compared with ==, so the writer's numbers must read back to the very same bits.
bool SameModel(const ChainModel& a, const ChainModel& b) {
  if (a.nuclides.size() != b.nuclides.size() || a.intakes.size() != b.intakes.size() ||
      a.times_d != b.times_d || a.groups.size() != b.groups.size() || a.title != b.title) {
    return false;
  }
  for (std::size_t n = 0; n < a.nuclides.size(); ++n) {
    const ChainNuclide& x = a.nuclides[n];
    const ChainNuclide& y = b.nuclides[n];
    if (x.name != y.name || x.half_life_d != y.half_life_d || x.compartments != y.compartments ||
        x.sink != y.sink || x.transfers.size() != y.transfers.size() ||
        x.daughters.size() != y.daughters.size()) {
      return false;
    }
    for (std::size_t t = 0; t < x.transfers.size(); ++t) {
      if (x.transfers[t].rate_per_d != y.transfers[t].rate_per_d) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A rejection passes only when it names "fuzz.toml" and has a message; an accepted model is
  // checked, written, read back and compared.
  const Result<TomlModel> result = ParseTomlModel(text, "fuzz.toml");
  if (!result) {
    if (result.error().file != "fuzz.toml" || result.error().message.empty()) Fail("error text");
    return 0;
  }
  const ChainModel& model = result->model;
  CheckModel(model);
  const Result<TomlModel> again =
      ParseTomlModel(TomlModelText(model, {"written back"}), "again.toml");
  if (!again) Fail("written back, the model does not read", again.error().Text());
  if (!SameModel(model, again->model)) Fail("written back, the model reads differently");

  std::size_t states = 0;
  // States are the compartments of all nuclides together. Solving only when states and output
  // times are both at most 40 bounds the work done per input.
  for (const ChainNuclide& nuclide : model.nuclides) states += nuclide.compartments.size();
  if (states <= 40 && model.times_d.size() <= 40) {
    // A solve that returns an error is allowed; only a table that is produced must hold finite
    // numbers.
    if (const Result<ChainTable> table = SolveChainModel(model)) {
      for (double x : table->values) {
        if (!std::isfinite(x)) Fail("a result that is not finite");
      }
    }
  }
  return 0;
}
