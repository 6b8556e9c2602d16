// The error of a rejected input or a file that could not be opened, read or
// written: the Error of text/result.h under its older name.
#pragma once

#include "text/result.h"

namespace zarnel {

using InputError = Error;

}  // namespace zarnel
