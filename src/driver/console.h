// The console as the main sequence uses it: the banner, and the requests
// for a key, which a person sees and answers in the interactive program and
// which `zarnel run`, with nobody there, neither shows nor waits for.
#pragma once

#include <string_view>

#include "text/screen.h"

namespace zarnel {

// The screen of a run and whether a person answers its key requests.
struct Console {
  Screen& screen;
  bool attended = true;

  // Prints `message` with `request` at its end ("The file WRITIM.DAT was
  // not found!", " Press any key to abort."); without a person, `message`
  // alone, and nothing when it is empty.
  void KeyRequestLine(std::string_view message, std::string_view request) const;
  // Prints the request on a line of its own and waits for a key; without a
  // person, neither.
  void AskForKey(std::string_view request) const;
  // Waits for a key (a person is there to press one) or goes on at once.
  void WaitKey() const;
};

// The requests for a key that close the main sequence's messages.
inline constexpr std::string_view kContinueRequest = "Press any key to continue.";
inline constexpr std::string_view kExitRequest = "Press any key to exit.";

// Clears the screen and prints the program's banner: its name, three lines
// about the program (its version and makers, what it computes, where its
// help is) and an empty line.
void ShowBanner(Screen& screen);

}  // namespace zarnel
