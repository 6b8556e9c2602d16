// Whole files written so that they appear complete or not at all: under a
// temporary name beside the target, then renamed over it, so that the target
// is either the complete new file or what stood there before.
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

// Writes `bytes` to `path` (a host path). A target that is a symbolic link
// is left alone and reported. On failure the target is untouched, no
// temporary file is left, the result is false and `error` (when given) says
// what went wrong, naming the file ("cannot create out/a.png: No space left
// on device").
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace zarnel
