/*
 * Turns a model diagram into file bytes through the native drawing library, then saves them.
 * Saving checks the extension first, renders, and writes the file atomically. A render error gets
 * the path and a prefix added before it is returned.
 */
#include "plot/diagram/model_diagram.h"

#include "plot/native_drawing.h"
#include "text/atomic_file.h"

namespace zarnel {

Result<std::string> RenderModelDiagram(const ModelDiagram& diagram, DiagramFormat format) {
  // A failure to load the library is passed on unchanged.
  Result<const NativeDrawing*> native = LoadNativeDrawing();
  if (!native) return native.error();
  return (*native)->model_diagram(diagram, format);
}

Status SaveModelDiagram(const ModelDiagram& diagram, const std::string& path,
                        const SystemCalls& calls) {
  const std::optional<DiagramFormat> format = DiagramFormatOf(path);
  // The name is checked before any rendering, so a wrong extension costs no render.
  if (!format) return OutputProblem(path, "the diagram file name must end in .svg, .png or .dot");
  Result<std::string> bytes = RenderModelDiagram(diagram, *format);
  if (!bytes) {
    Error error = bytes.error();
    error.file = path;
    error.message = "cannot be drawn: " + error.message;
    return error;
  }
  return WriteFileAtomically(path, *bytes, calls);
}

}  // namespace zarnel
