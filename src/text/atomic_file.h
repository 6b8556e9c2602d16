// Whole files written so that they appear complete or not at all: under a
// temporary name beside the target, then renamed over it, so that the
// target is either the complete new file or what stood there before.
#pragma once

#include <string>
#include <string_view>

#include "text/result.h"
#include "text/system_calls.h"

namespace zarnel {

// Writes `bytes` to `path` (a host path) through `calls`. A target that is a
// symbolic link is left alone and reported. On failure the target is
// untouched, no temporary file is left, and the error names the file and
// what went wrong ("out/a.png: cannot be written: No space left on device").
// The error is an output problem.

Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           const SystemCalls& calls = PosixCalls());

// Removes the temporary files of the whole-file writes under way (those
// that have not been renamed over their targets yet). Async-signal-safe:
// the paths are kept in buffers made before the files were opened, and only
// unlink is called. For a handler of a signal that ends the program.
void RemovePendingTemporaryFiles();

// Gives SIGINT and SIGTERM a handler that calls RemovePendingTemporaryFiles
// and then ends the program by the signal's default action, so that its
// exit status stays the signal's. A signal that is ignored stays ignored.
void RemoveTemporaryFilesOnSignals();

}  // namespace zarnel
