// Modules of this program: shared objects that the program loads when it
// first needs them instead of at every start (the libraries they bring
// cost each start their loading and relocation). Installed in the library
// folder's zarnel/, built beside the program.
#pragma once

#include <string>

#include "text/result.h"

namespace zarnel {

// Opens the module `file_name` (e.g. "zarnel_drawing.so") found from the
// running program's own file and returns its function `entry`. `what`
// names the module in errors ("the drawing module"): no such file (the
// error lists the files tried), a file that does not load, a file without
// `entry`. A module stays loaded for the life of the process.
Result<void*> OpenProgramModule(const std::string& what, const std::string& file_name,
                                const char* entry);

}  // namespace zarnel
