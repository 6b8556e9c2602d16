#include "model/chain_model.h"

#include <numbers>

#include "text/text_ops.h"

namespace zarnel {

double ChainNuclide::DecayConstant() const {
  if (decay_constant_per_d > 0) return decay_constant_per_d;
  return half_life_d > 0 ? std::numbers::ln2 / half_life_d : 0.0;
}

int ChainNuclide::Compartment(std::string_view compartment) const {
  for (std::size_t i = 0; i < compartments.size(); ++i) {
    if (compartments[i] == compartment) return static_cast<int>(i);
  }
  return -1;
}

int ChainNuclide::BirthCompartment(std::string_view parent_compartment) const {
  if (int same = Compartment(parent_compartment); same >= 0) return same;
  for (const ChainBirthPlace& place : born_in) {
    if (place.parent_compartment == parent_compartment) return place.compartment;
  }
  return -1;
}

bool HasUnknowns(const ChainModel& model) {
  for (const ChainIntake& intake : model.intakes) {
    if (intake.fit_amount || intake.fit_time) return true;
  }
  return false;
}

std::vector<int> ParentsFirstOrder(const ChainModel& model) {
  const int n = static_cast<int>(model.nuclides.size());
  std::vector<int> parents(n, 0);
  for (const ChainNuclide& nuclide : model.nuclides) {
    for (const ChainDaughter& daughter : nuclide.daughters) ++parents[daughter.nuclide];
  }
  // Repeatedly take the first nuclide in file order whose parents are all
  // placed; quadratic in the number of nuclides, which stays small.
  std::vector<int> order;
  std::vector<bool> placed(n, false);
  while (static_cast<int>(order.size()) < n) {
    int next = -1;
    for (int i = 0; i < n && next < 0; ++i) {
      if (!placed[i] && parents[i] == 0) next = i;
    }
    if (next < 0) break;  // a cycle: the reader rejects such a model
    placed[next] = true;
    order.push_back(next);
    for (const ChainDaughter& daughter : model.nuclides[next].daughters)
      --parents[daughter.nuclide];
  }
  return order;
}

bool IsReservedName(std::string_view name) {
  for (std::string_view column : kNuclideColumns) {
    if (name == column) return true;
  }
  return false;
}

bool IsUrineName(std::string_view name) { return LowerCase(name) == "urine"; }
bool IsFecesName(std::string_view name) {
  std::string lower = LowerCase(name);
  return lower == "feces" || lower == "faeces";
}

}  // namespace zarnel
