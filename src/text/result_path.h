// Where a run's result files lie: in the directory "output" below the
// working directory, each named after the model.
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

// The directory of the result files (a program path).
inline constexpr std::string_view kOutputDirectory = "output";

// Program path of a result file: "output\" + `model_name` without trailing
// blanks + `extension` (".log", ".act", ...).
std::string ResultPath(std::string_view model_name, std::string_view extension);

}  // namespace zarnel
