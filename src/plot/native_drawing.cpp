#include "plot/native_drawing.h"

#include <string>
#include <string_view>

#include "text/program_module.h"

// Present when the drawing code is linked into this program.
extern "C" const zarnel::NativeDrawing* ZarnelNativeDrawing() __attribute__((weak));

namespace zarnel {

namespace {

Result<const NativeDrawing*> LoadModule() {
  Result<void*> entry =
      OpenProgramModule("the drawing module", kNativeDrawingModule, "ZarnelNativeDrawing");
  if (!entry) return tl::unexpected(entry.error());
  using Entry = const NativeDrawing* (*)();
  const NativeDrawing* functions = reinterpret_cast<Entry>(*entry)();
  if (functions == nullptr || std::string_view(functions->version) != ZARNEL_VERSION) {
    return OutputProblem("", "the drawing module " + std::string(kNativeDrawingModule) +
                                 " belongs to another version of zarnel");
  }
  return functions;
}

}  // namespace

Result<const NativeDrawing*> LoadNativeDrawing() {
  if (ZarnelNativeDrawing != nullptr) return ZarnelNativeDrawing();
  static const Result<const NativeDrawing*> loaded = LoadModule();
  return loaded;
}

}  // namespace zarnel
