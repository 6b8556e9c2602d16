/*
 * Tests for the excretion names and resets the store before a model file is read.
 */
#include "model/model.h"

namespace zarnel {

bool IsExcretionName(std::string_view name) {
  return name == "excreta" || name == "feces" || name == "urine";
}

void ResetModel(Model& model) {
  for (int i = 1; i <= kMaxCompartments; ++i) {
    model.Activity[i] = 0;
    model.ActivityIntegral[i] = 0;
  }
  for (int i = 1; i <= kMaxCompartments; ++i) {
    // A single blank trims to empty, which MoveReservedNames reads as an unused reserved slot.
    model.NameList[i].assign(1, ' ');
    for (int j = 1; j <= kMaxCompartments; ++j) model.TransferIndex[i][j] = 0;
  }
}

}  // namespace zarnel
