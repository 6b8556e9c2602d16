// The [uncertainty] table of a TOML model file: which transfer rates,
// intake amounts and intake fractions vary, and how.
//
//   [uncertainty.transfers]             # keys "FROM->TO" or "NUCLIDE:FROM->TO"
//   "Blood->Cs_A" = { lognormal_gsd = 2.0 }
//   "Cs-137:Blood->Cs_B" = { triangular = [1.5, 2.5, 3.5], truncate = [1.6, 3.4] }
//
//   [uncertainty.intakes]               # keys: the value's key path in the file
//   "intake[0].amount" = { uniform = [0.5, 2.0] }      # or intake[N].rate_per_d
//   "intake[0].into.St" = { uniform = [0.8, 1.0] }
//
//   [uncertainty.shared]                # factors that multiply several values together
//   Caesium = { lognormal_gsd = 1.5, transfers = ["Cs-137:Blood->Cs_A", "Ba-137m:Blood->Cs_A"] }
//
// Only the model library's sources include this header (it needs toml++).
#pragma once

#include <toml++/toml.h>

#include <string_view>

#include "model/chain_model.h"
#include "text/result.h"

namespace zarnel {

// Reads the [uncertainty] table `node` for `model` (read whole before it):
// the parameters, or the first mistake with the file `file`, the line and
// the key path ("uncertainty.transfers.\"Blood->X\": no transfer ...").
Result<ModelUncertainty> ReadUncertaintyTable(const toml::node& node, const ChainModel& model,
                                              std::string_view file);

}  // namespace zarnel
