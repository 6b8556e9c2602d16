#include "driver/console.h"

#include <string>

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
  screen.PrintLine("Written by the ZARNEL development team");
  screen.PrintLine("Internal Dosimetry Section, Radiation Protection Institute");
  screen.PrintLine("1 Dosimetry Road, 0000 Anytown");
  screen.PrintLine("");
}

}  // namespace zarnel
