#pragma once

#include <iosfwd>

namespace zarnel {

// Says on `err` that the work runs on one thread when `threads` asks for
// more (0: every core) and the threading module cannot be loaded; the
// results are the same, it only takes longer.
void SayWhenThreadsAreMissing(int threads, std::ostream& err);

}  // namespace zarnel
