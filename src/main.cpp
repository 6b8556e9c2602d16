// zarnel: the command line. Everything else is in the libraries.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/memory_policy.h"
#include "driver/standard_output.h"
#include "driver/terminal/interactive.h"
#include "text/atomic_file.h"
#include "zarnel/zarnel.h"

int main(int argc, char** argv) {
  zarnel::KeepFreedMemory();
  zarnel::CommandLine command_line(
      "zarnel: the activity of a radionuclide taken into the body, over the compartments\n"
      "of a biokinetic model and over time",
      "zarnel " + std::string(zarnel::LibraryVersion()));
  zarnel::AddInteractiveProgram(command_line);
  zarnel::AddCommands(command_line);
  // A reader that stops early (zarnel run ... | head) must not end the run
  // half way: console lines to a closed pipe are dropped instead, and the
  // command says at its end that its output did not all go out.
  std::signal(SIGPIPE, SIG_IGN);
  // A file written whole that Ctrl-C or a kill interrupts leaves no
  // temporary file beside its target.
  zarnel::RemoveTemporaryFilesOnSignals();
  zarnel::StandardOutput output(std::cout, STDOUT_FILENO);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return output.Finish(command_line.Run(args, std::cout, std::cerr), std::cerr);
}
