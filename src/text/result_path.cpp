#include "text/result_path.h"

#include "text/text_ops.h"

namespace zarnel {

std::string ResultPath(std::string_view model_name, std::string_view extension) {
  return std::string(kOutputDirectory) + "\\" + TrimRight(model_name) + std::string(extension);
}

}  // namespace zarnel
