#include "driver/toml_model_file.h"

#include <ostream>

#include "model/toml_model.h"
#include "text/whole_file.h"

namespace zarnel {

std::optional<ChainModel> ReadTomlModelFile(const std::string& path, std::ostream& err,
                                            bool& warned) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text) {
    err << "zarnel: " << text.error().Text() << '\n';
    return std::nullopt;
  }
  TomlModelResult read = ParseTomlModel(*text, path);
  for (const InputError& warning : read.warnings)
    err << "zarnel: warning: " << warning.Text() << '\n';
  warned = warned || !read.warnings.empty();
  if (read.error) {
    err << "zarnel: " << read.error->Text() << '\n';
    return std::nullopt;
  }
  return std::move(read.model);
}

}  // namespace zarnel
