// Whole input files read at once: the tables and models that commands read
// whole before they compute anything.
#pragma once

#include <string>

#include "text/result.h"
#include "text/system_calls.h"

namespace zarnel {

// The bytes of the regular file at `path` (a host path). Refused as an input
// problem naming the file and the system's reason: a file that cannot be
// opened or read, and anything but a regular file (a directory, a pipe or
// a device, which could block or never end).
Result<std::string> ReadWholeFile(const std::string& path, const SystemCalls& calls = PosixCalls());

}  // namespace zarnel
