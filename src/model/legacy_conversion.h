// A legacy model (the ".inp" form with the report times of "writim.dat") in
// the second model form, with the same compartments, transfers, decay,
// intake, report times and source groups.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/chain_model.h"
#include "model/model.h"
#include "text/input_error.h"

namespace zarnel {

struct LegacyConversion {
  std::optional<ChainModel> model;
  std::optional<InputError> error;  // what the second form cannot hold
  std::vector<std::string> notes;   // what a reader of the new file should know
};

// Converts the store as ReadTimeGrid, ReadModelFile and BuildSourceGroups
// left it (Ntimes report times). `nuclide_name` names the one nuclide;
// `file` names the model file in messages and notes. Names become UTF-8.
// - The decay constant 0.6931471 / THALF becomes the half-life whose
//   ln 2 / half_life_d is the same double (stable without THALF).
// - The compartments named "excreta", "feces" and "urine" become sinks.
// - Ao becomes an acute intake at 0 (amount: the sum of Ao; fractions:
//   each Ao over the sum); Po with CTOUT a constant intake over [0, CTOUT).
// - Each source group that is more than one compartment of its own name
//   becomes a named group.
// Rejected: two compartments of one name, a transfer out of an excretion
// compartment or to the compartment itself, a negative Ao or Po, a model
// without any intake, report times that are not positive and increasing.
LegacyConversion ChainModelFromLegacy(const Model& model, int Ntimes, std::string_view nuclide_name,
                                      std::string_view file);

// The half-life (days) whose ln 2 / half-life is `decay_constant` (per
// day) to the last bit, or the nearest when no double gives it exactly.
double HalfLifeForDecayConstant(double decay_constant);

}  // namespace zarnel
