/*
 * Starts the interactive program by checking that stdin and stdout are terminals and the directory
 * is usable, then opening the terminal. It wires the screen, painter, input and console kit to one
 * another and to a Session, and runs the main sequence. The terminal is closed on both the normal
 * path and the exception path before anything is written to err. AddInteractiveProgram makes this
 * the command line's default, with an --exact flag.
 */
#include "driver/terminal/interactive.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <memory>
#include <ostream>
#include <system_error>

#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/main_sequence.h"
#include "driver/system_clock.h"
#include "driver/terminal/terminal.h"
#include "driver/terminal/terminal_input.h"
#include "driver/terminal/terminal_kits.h"
#include "driver/terminal/terminal_painter.h"
#include "text/file_system.h"
#include "text/screen.h"

namespace zarnel {

int RunInteractive(const InteractiveOptions& line, std::ostream& err) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    err << "zarnel: the interactive program needs a terminal; "
           "use 'zarnel run MODEL' to run without one (zarnel --help)\n";
    return kExitInput;
  }
  if (!DirectoryUsable(line.directory, err)) return kExitInput;
  Result<std::unique_ptr<Terminal>> opened = Terminal::Open();
  if (!opened) {
    err << "zarnel: " << opened.error().Text() << '\n';
    return kExitInput;
  }
  std::unique_ptr<Terminal> terminal = std::move(*opened);

  FileSystem fs(line.directory);
  Screen screen;
  TerminalGraphics graphics;
  TerminalPainter painter(*terminal, screen, graphics);
  // The painter is built with the graphics, and the graphics then get the painter. The screen is
  // given its listener and input only once both exist.
  graphics.SetPainter(&painter);
  TerminalInput input(*terminal, painter, screen);
  TerminalConsoleKit console(*terminal, painter, screen);
  screen.SetListener(&painter);
  screen.SetInput(&input);
  SystemClock clock;
  Session session(console, graphics, screen, fs, clock);
  session.exact = line.exact;

  // Every message of the run is on the console; the terminal is put back
  // before the status is said once more on stderr.
  try {
    WINMAIN(session);
  } catch (const std::exception& e) {
    terminal->Close();
    err << "zarnel: " << e.what() << '\n';
    return kExitInput;
  }
  terminal->Close();
  return SessionStatus(session, line.directory, err);
}

void AddInteractiveProgram(CommandLine& command_line) {
  // The options are shared with the callback because the --exact flag writes into them during
  // parsing, while the callback reads them only later when it runs; the directory is taken from
  // the common options.
  auto options = std::make_shared<InteractiveOptions>();
  CLI::App& program = command_line.SetDefault(
      "the interactive program, in a terminal",
      [options](const CommonOptions& common, std::ostream& /*out*/, std::ostream& err) {
        options->directory = common.directory;
        return RunInteractive(*options, err);
      });
  program.add_flag("--exact", options->exact,
                   "without a command: the rows of the result files at exactly each report\n"
                   "time, from the exact solution instead of the steps");
}

}  // namespace zarnel
