// What a careful reader of a model would point out: things a model file
// may hold by mistake although the program accepts them.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace zarnel {

// Width of a group name in the column headings of the result files.
inline constexpr int kColumnNameWidth = 10;

// The warnings about a model read by the model input (names, transfers,
// Ao/Po, CTOUT and the source groups built), one sentence each, in the
// order of the compartments:
// - a compartment that receives but passes nothing on and is not an
//   excretion compartment ("excreta", "feces", "urine"): it keeps what it
//   gets except for decay;
// - a transfer out of an excretion compartment;
// - input rates Po without a CTOUT line, which never act;
// - a source group that joins a compartment with others named like it but
//   for a final "_" and one character ("st" with "st_0"), which may be
//   unrelated; two compartments of the same name (an excretion name used
//   as the source of a transfer makes an ordinary compartment of it);
// - a group name longer than a column heading, which shifts the headings.
std::vector<std::string> ModelWarnings(const Model& model);

}  // namespace zarnel
