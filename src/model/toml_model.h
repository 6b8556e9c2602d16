// The TOML model file ("NAME.toml"): nuclides with decay chains, their
// compartments, sinks and transfers, the intakes, the output times and
// groups. The reader checks the whole model and returns it as plain data,
// or the first thing wrong with it: the file, the line where there is one,
// the key path (e.g. "nuclide[1].transfers[3]", arrays counted from 0) and
// what is wrong. Doubtful but usable content comes back as warnings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/chain_model.h"
#include "text/result.h"

namespace zarnel {

// Most output times a grid may produce; a longer list must be written out
// as times_d.
inline constexpr int kMaxGridTimes = 1000000;

// A model the reader accepted, and the warnings about it (each with file,
// line and key path like an error).
struct TomlModel {
  ChainModel model;
  std::vector<Error> warnings;
};

// Whether an intake may leave its amount (`amount = "fit"`, `rate_per_d =
// "fit"`) or its time (`at_d = { from_d = ..., to_d = ... }`) to be
// estimated from measurements. Only `zarnel fit` allows it; everything else
// needs numbers and refuses such a model, naming the key.
enum class ModelUnknowns { Refused, Allowed };

// Reads a model from the TOML text `text`; `file` names it in messages. The
// error is the first thing wrong with the model: unknown keys, wrong types,
// unknown names, negative or non-finite numbers, cycles in the decay chains
// and daughters without a place to be born. Intake fractions that do not add
// up to 1 and intakes after the last output time are warnings. With
// ModelUnknowns::Allowed, an intake may give "fit" for its amount or rate,
// and one acute intake with "fit" may give its time as a window, and
// intakes after the last output time draw no warning (the fit does not use
// the output times).
Result<TomlModel> ParseTomlModel(std::string_view text, std::string_view file,
                                 ModelUnknowns unknowns = ModelUnknowns::Refused);

}  // namespace zarnel
