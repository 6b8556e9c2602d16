// The drawing functions that call the drawing libraries, as the module
// hands them out (plot/native_drawing.h).
#pragma once

#include <functional>
#include <string>

#include "plot/canvas.h"
#include "plot/diagram/model_diagram.h"
#include "text/result.h"

namespace zarnel {

// An image of `width` x `height` pixels painted by `paint` with cairo, as
// the bytes of a PNG file.
Result<std::string> NativePngImage(int width, int height,
                                   const std::function<void(image::Canvas&)>& paint);

// The diagram built as a Graphviz graph, laid out by dot and rendered in
// `format` (a .dot file holds the graph without positions).
Result<std::string> GraphvizModelDiagram(const ModelDiagram& diagram, DiagramFormat format);

}  // namespace zarnel
