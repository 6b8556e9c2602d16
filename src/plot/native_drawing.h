// The parts of drawing that need the drawing libraries: cairo and libpng for
// PNG charts, Graphviz for model diagrams. The program keeps them in a
// module of their own (kNativeDrawingModule) and loads it when it first
// draws, so that the many runs that draw nothing do not load some twenty
// shared libraries at their start. A program that links the drawing code in
// (the tests, the benchmarks) uses it directly.
#pragma once

#include <functional>
#include <string>

#include "plot/canvas.h"
#include "text/result.h"

namespace zarnel {

struct ModelDiagram;
enum class DiagramFormat;

struct NativeDrawing {
  // The version of the program the functions were built with: a module
  // of another version is refused, its types may differ.
  const char* version;
  // An image of `width` x `height` pixels painted by `paint`, as the bytes
  // of a PNG file.
  Result<std::string> (*png_image)(int width, int height,
                                   const std::function<void(image::Canvas&)>& paint);
  // The diagram laid out by Graphviz's dot and rendered in `format`.
  Result<std::string> (*model_diagram)(const ModelDiagram& diagram, DiagramFormat format);
};

// The module's file name; installed in the library folder's zarnel/, and
// beside the program in the build tree.
inline constexpr const char* kNativeDrawingModule = "zarnel_drawing.so";

// The drawing functions: those linked into the program, else those of the
// module, loaded at the first call. The error (no file; a file that does
// not load) says which files were tried; it is the same at every call.
Result<const NativeDrawing*> LoadNativeDrawing();

}  // namespace zarnel

// Defined by the drawing code (plot/native); the module's only entry.
extern "C" const zarnel::NativeDrawing* ZarnelNativeDrawing();
