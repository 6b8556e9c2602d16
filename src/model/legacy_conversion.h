// A legacy model (the ".inp" form with the report times of "writim.dat") in
// the second model form: number for number, as the exact solution of a
// legacy run takes it (LegacyChainModel); and as a model file of the second
// form states it, with the same results (ChainModelFromLegacy, for `zarnel
// convert` and the library).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/chain_model.h"
#include "model/model.h"
#include "text/result.h"

namespace zarnel {

// The store as ReadModelFile, BuildTransferLists and BuildSourceGroups left
// it, with its report times TimeGrid[1..Ntimes], as one nuclide `nuclide_name`
// whose numbers are the store's own to the last bit: compartment i is
// compartment i - 1 under its name (names made UTF-8, repeated names kept);
// the compartments named "excreta", "feces" and "urine" are sinks; the decay
// constant is DecayConstant (decay_constant_per_d, with the nearest
// half-life); the transfers stand in the order of their source and then
// their destination; Ao is an acute intake of 1 at 0 shared as the Ao
// values, Po with CTOUT a constant intake of 1 per day over [0, CTOUT)
// shared as the Po values (activities per unit intake, as in the store). No
// groups: a legacy run forms its source groups itself. Nothing is checked.
ChainModel LegacyChainModel(const Model& model, std::string_view nuclide_name);

// A legacy model as a model file of the second form states it.
struct LegacyConversion {
  ChainModel model;
  std::vector<std::string> notes;  // what a reader of the new file should know
};

// LegacyChainModel as a model file states it: the transfers in the order of
// their lines; the acute intake as the sum of Ao, shared by each Ao over the
// sum, and the constant one likewise; the half-life whose ln 2 / half_life_d
// is the decay constant (to the last bit where a double gives it); each
// source group that is more than one compartment of its own name as a named
// group; the report times as output times. `file` names the model file in
// messages and notes. The error says what the second form cannot hold: two
// compartments of one name, a transfer out of an excretion compartment or to
// the compartment itself, a negative Ao or Po, a model without any intake,
// report times that are not positive and increasing.
Result<LegacyConversion> ChainModelFromLegacy(const Model& model, std::string_view nuclide_name,
                                              std::string_view file);

// The half-life (days) whose ln 2 / half-life is `decay_constant` (per
// day) to the last bit, or the nearest when no double gives it exactly.
double HalfLifeForDecayConstant(double decay_constant);

}  // namespace zarnel
