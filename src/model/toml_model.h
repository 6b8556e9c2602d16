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

// Reads a model from the TOML text `text`; `file` names it in messages. The
// error is the first thing wrong with the model: unknown keys, wrong types,
// unknown names, negative or non-finite numbers, cycles in the decay chains
// and daughters without a place to be born. Intake fractions that do not add
// up to 1 and intakes after the last output time are warnings.
Result<TomlModel> ParseTomlModel(std::string_view text, std::string_view file);

}  // namespace zarnel
