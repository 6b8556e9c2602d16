// Text for XML and XML-like markup (SVG files, Graphviz's HTML labels).
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

// `text` with &, <, > and " written as entities, so that it stands as text
// in element content and in quoted attribute values.
std::string XmlEscaped(std::string_view text);

}  // namespace zarnel
