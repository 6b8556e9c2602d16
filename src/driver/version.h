// The program's version: the project version that the build was configured
// with (project(... VERSION ...) in CMakeLists.txt).
#pragma once

#include <string_view>

namespace zarnel {

// "MAJOR.MINOR.PATCH", e.g. "1.0.0".
std::string_view ProgramVersion();

}  // namespace zarnel
