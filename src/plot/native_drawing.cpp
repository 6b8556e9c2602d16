#include "plot/native_drawing.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

// Present when the drawing code is linked into this program.
extern "C" const zarnel::NativeDrawing* ZarnelNativeDrawing() __attribute__((weak));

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

Result<const NativeDrawing*> LoadModule() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    return OutputProblem("",
                         "the drawing module cannot be found: the program's own file is unknown");
  }
  // Installed: the library folder's zarnel/, reached from the program's
  // folder; built: beside the program.
  const std::vector<std::string> candidates = {folder + ZARNEL_DRAWING_MODULE_FROM_PROGRAM,
                                               folder + kNativeDrawingModule};
  for (const std::string& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      return OutputProblem(
          "", "the drawing module does not load: " + std::string(why != nullptr ? why : path));
    }
    // Kept loaded for the life of the process.
    using Entry = const NativeDrawing* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "ZarnelNativeDrawing"));
    if (entry == nullptr) {
      return OutputProblem("", "the drawing module " + path + " is not this program's");
    }
    const NativeDrawing* functions = entry();
    if (functions == nullptr || std::string_view(functions->version) != ZARNEL_VERSION) {
      return OutputProblem("",
                           "the drawing module " + path + " belongs to another version of zarnel");
    }
    return functions;
  }
  return OutputProblem("", "the drawing module is missing (looked for " + candidates[0] + " and " +
                               candidates[1] + ")");
}

}  // namespace

Result<const NativeDrawing*> LoadNativeDrawing() {
  if (ZarnelNativeDrawing != nullptr) return ZarnelNativeDrawing();
  static const Result<const NativeDrawing*> loaded = LoadModule();
  return loaded;
}

}  // namespace zarnel
