#include "driver/toml_model_file.h"

#include <ostream>

#include "zarnel/zarnel.h"

namespace zarnel {

std::optional<ChainModel> ReadTomlModelFile(const std::string& path, std::ostream& err,
                                            bool& warned) {
  std::vector<Error> warnings;
  Result<ChainModel> model = LoadModel(path, &warnings);
  if (!model) {
    err << "zarnel: " << model.error().Text() << '\n';
    return std::nullopt;
  }
  for (const Error& warning : warnings) err << "zarnel: warning: " << warning.Text() << '\n';
  warned = warned || !warnings.empty();
  return std::move(*model);
}

}  // namespace zarnel
