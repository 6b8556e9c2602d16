#include "plot/native_drawing.h"

#include <exception>
#include <string>

#include "plot/native/native_functions.h"

namespace zarnel {
namespace {

// No exception leaves the module: the program and the module may each have
// a C++ run-time of their own (the program links its statically), and an
// exception must be thrown and caught by the same one. What the drawing
// libraries' C++ code throws (out of memory, mostly) becomes an error.
std::string Why(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
  }
}

Result<std::string> PngImage(int width, int height,
                             const std::function<void(image::Canvas&)>& paint) {
  try {
    return NativePngImage(width, height, paint);
  } catch (...) {
    return OutputProblem("", "cannot be drawn: " + Why(std::current_exception()));
  }
}

Result<std::string> Diagram(const ModelDiagram& diagram, DiagramFormat format) {
  try {
    return GraphvizModelDiagram(diagram, format);
  } catch (...) {
    return OutputProblem("", Why(std::current_exception()));
  }
}

}  // namespace
}  // namespace zarnel

extern "C" const zarnel::NativeDrawing* ZarnelNativeDrawing() {
  static constexpr zarnel::NativeDrawing kFunctions = {ZARNEL_VERSION, &zarnel::PngImage,
                                                       &zarnel::Diagram};
  return &kFunctions;
}
