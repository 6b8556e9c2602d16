#include "plot/native_drawing.h"

#include "plot/native/native_functions.h"

extern "C" const zarnel::NativeDrawing* ZarnelNativeDrawing() {
  static constexpr zarnel::NativeDrawing kFunctions = {ZARNEL_VERSION, &zarnel::NativePngImage,
                                                       &zarnel::GraphvizModelDiagram};
  return &kFunctions;
}
