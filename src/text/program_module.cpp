#include "text/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace zarnel {

namespace {

// The folder of this program's executable file, "" when unknown.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

Result<void*> OpenProgramModule(const std::string& what, const std::string& file_name,
                                const char* entry) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    return OutputProblem("", what + " cannot be found: the program's own file is unknown");
  }
  // Installed: the library folder's zarnel/, reached from the program's
  // folder; built: beside the program.
  const std::vector<std::string> candidates = {folder + ZARNEL_MODULES_FROM_PROGRAM + file_name,
                                               folder + file_name};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      return OutputProblem("",
                           what + " does not load: " + std::string(why != nullptr ? why : path));
    }
    void* function = dlsym(module, entry);
    if (function == nullptr) return OutputProblem("", what + " " + path + " is not this program's");
    return function;
  }
  return OutputProblem(
      "", what + " is missing (looked for " + candidates[0] + " and " + candidates[1] + ")");
}

}  // namespace zarnel
