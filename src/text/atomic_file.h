// Whole files written so that they appear complete or not at all.
#pragma once

#include <string>
#include <string_view>

namespace zarnel {

// Writes `bytes` to the host path `path`: into a new file beside it, flushed
// to the disk, then renamed over the destination. A symbolic link at `path`
// is refused and left alone. On failure nothing is left beyond what stood at
// `path` before, the result is false and `error` (when given) names the file
// and what went wrong ("out/a.png: No space left on device").
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace zarnel
