/*
 * Carries out the key requests of a Console on its Screen: with a person there each request is
 * printed and a key awaited; without one only the message is printed and nothing waits, so `zarnel
 * run` never blocks.
 */
#include "driver/console.h"

#include <string>

#include "zarnel/zarnel.h"

namespace zarnel {

void Console::KeyRequestLine(std::string_view message, std::string_view request) const {
  if (attended) {
    screen.PrintLine(std::string(message) + std::string(request));
  } else if (!message.empty()) {
    screen.PrintLine(message);
  }
}

void Console::AskForKey(std::string_view request) const {
  if (!attended) return;
  screen.PrintLine(request);
  screen.WaitKey();
}

void Console::WaitKey() const {
  if (attended) screen.WaitKey();
}

void ShowBanner(Screen& screen) {
  screen.ClearScreen();
  screen.PrintLine("ZARNEL : Activity calculations");
  screen.PrintLine("Version " + std::string(LibraryVersion()) +
                   " for Linux, by the ZARNEL developers");
  screen.PrintLine("Radionuclides in the compartments of biokinetic models, stepped or exact");
  screen.PrintLine("zarnel --help lists the commands; README.md explains them");
  screen.PrintLine("");
}

}  // namespace zarnel
