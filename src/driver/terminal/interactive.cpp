#include "driver/terminal/interactive.h"

#include <unistd.h>

#include <ostream>

namespace zarnel {

int RunInteractive(const CommandLine& /*line*/, std::ostream& err) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    err << "zarnel: the interactive program needs a terminal; "
           "use 'zarnel run MODEL' to run without one (zarnel --help)\n";
    return kExitInput;
  }
  err << "zarnel: the terminal program is not built yet\n";
  return kExitInput;
}

}  // namespace zarnel
