// A whole file read into memory, for the inputs that commands read at once
// (TOML models, CSV tables).
#pragma once

#include <string>

#include "text/result.h"

namespace zarnel {

// The bytes of the file at `path` (a host path), or an input problem that
// names it: "data.csv: cannot be read: No such file or directory".
Result<std::string> ReadFileText(const std::string& path);

}  // namespace zarnel
