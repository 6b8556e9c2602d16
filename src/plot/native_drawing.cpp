#include "plot/native_drawing.h"

#include "text/program_module.h"

// Present when the drawing code is linked into this program.
extern "C" const zarnel::NativeDrawing* ZarnelNativeDrawing() __attribute__((weak));

namespace zarnel {

Result<const NativeDrawing*> LoadNativeDrawing() {
  if (ZarnelNativeDrawing != nullptr) return ZarnelNativeDrawing();
  static const Result<const NativeDrawing*> loaded = LoadProgramModule<NativeDrawing>(
      "the drawing module", kNativeDrawingModule, "ZarnelNativeDrawing", ZARNEL_VERSION);
  return loaded;
}

}  // namespace zarnel
