/*
 * Reads a legacy model file, building its transfer lists and source groups only when the read
 * succeeds.
 */
#include "model/model_input.h"

namespace zarnel {

Result<Model> ReadLegacyModel(std::string_view text, std::string_view file) {
  Result<Model> model = ReadModelFile(text, file);
  if (model) {
    BuildTransferLists(*model);
    BuildSourceGroups(*model);
  }
  return model;
}

}  // namespace zarnel
