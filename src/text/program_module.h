// Modules of this program: shared objects that the program loads when it
// first needs them instead of at every start (the libraries they bring
// cost each start their loading and relocation). Installed in the library
// folder's zarnel/, built beside the program.
#pragma once

#include <string>
#include <string_view>

#include "text/result.h"

namespace zarnel {

// Opens the module `file_name` (e.g. "zarnel_drawing.so") found from the
// running program's own file and returns its function `entry`. `what`
// names the module in errors ("the drawing module"): no such file (the
// error lists the files tried), a file that does not load, a file without
// `entry`. A module stays loaded for the life of the process.
Result<void*> OpenProgramModule(const std::string& what, const std::string& file_name,
                                const char* entry);

// The functions of the module `file_name`: a struct whose first member,
// `version`, names the program version the module was built with, returned
// by the module's function `entry`. A module of another `version` than the
// program's is refused (the types the functions take may differ); the
// other errors are OpenProgramModule's.
template <typename Functions>
Result<const Functions*> LoadProgramModule(const std::string& what, const std::string& file_name,
                                           const char* entry, std::string_view version) {
  Result<void*> found = OpenProgramModule(what, file_name, entry);
  if (!found) return tl::unexpected(found.error());
  using Entry = const Functions* (*)();
  const Functions* functions = reinterpret_cast<Entry>(*found)();
  if (functions == nullptr || std::string_view(functions->version) != version) {
    return OutputProblem("", what + " " + file_name + " belongs to another version of zarnel");
  }
  return functions;
}

}  // namespace zarnel
