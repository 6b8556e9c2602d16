// A whole file read into memory.
#pragma once

#include <string>

namespace zarnel {

// Reads every byte of the file at the host path `path` into `text`; false
// when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace zarnel
