// A working directory for the model input tests: a temporary directory with
// the run log open on channel 1, a screen that records its finished lines and
// key waits, and a fresh model store.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/input_io.h"
#include "model/model.h"
#include "support/ok.h"
#include "support/screen_lines.h"
#include "support/temp_dir.h"
#include "support/temp_work_dir.h"
#include "text/screen.h"

namespace zarnel::testing {

class InputFixture : public TempWorkDir {
 public:
  InputFixture() : io{screen, files}, model(std::make_unique<Model>()) {
    screen.SetListener(&screen_lines);
    EXPECT_TRUE(Ok(files.OpenForWriting(kLogChannel, "run.log")));
  }

  // Puts a file into the working directory, its lines ended by CR LF.
  void WriteLines(std::string_view relative, std::string_view text) const {
    dir.Write(relative, Crlf(text));
  }
  // The bytes of the run log written so far (the log is written through).
  std::string Log() const { return ReadFileBytes(dir / "run.log"); }
  const std::vector<std::string>& ScreenOutput() const { return screen_lines.lines; }

  zarnel::Screen screen;
  ScreenLines screen_lines;
  InputIo io;
  std::unique_ptr<Model> model;
};

// Lines joined with CR LF after each, as the run log holds them.
inline std::string LogLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace zarnel::testing
