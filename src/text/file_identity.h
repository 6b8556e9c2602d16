// Whether two names lead to one file: by the device and inode the file
// system gives the file, so that another spelling of a path, a hard link or
// a symbolic link counts as the file it leads to.
#pragma once

#include <string>
#include <vector>

#include "text/result.h"
#include "text/system_calls.h"

namespace zarnel {

// Refuses to write `output` (a host path) when it is the same file as one
// of `inputs` (host paths): a command never writes over a file it reads.
// A path that does not exist yet, or an input that cannot be found, is no
// conflict. The error is an output problem naming `output` and the input.
Status CheckNotAnInput(const std::string& output, const std::vector<std::string>& inputs,
                       const SystemCalls& calls = PosixCalls());

// CheckNotAnInput for each of `outputs` in turn; the first conflict.
Status CheckNoneIsAnInput(const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs,
                          const SystemCalls& calls = PosixCalls());

}  // namespace zarnel
