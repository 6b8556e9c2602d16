// Where the model input writes: the console screen and the run log.
#pragma once

#include <string_view>

#include "text/file_channel.h"
#include "text/screen.h"

namespace zarnel {

// The sinks of the model input: the screen, and the file channels whose
// channel 1 (kLogChannel) holds the open run log. The input files are read
// on channel 5 (kInputChannel), which must be free.
struct InputIo {
  Screen& screen;
  FileChannels& files;
};

// Writes `text` as one line of the run log.
inline void LogLine(InputIo& io, std::string_view text) { io.files.WriteLine(kLogChannel, text); }

}  // namespace zarnel
