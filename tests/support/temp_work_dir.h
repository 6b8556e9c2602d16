// A temporary working directory with the program's file system and file
// channels on it, for tests that read and write files as a run does.
#pragma once

#include "support/temp_dir.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/system_calls.h"

namespace zarnel::testing {

struct TempWorkDir {
  // `calls`: the operating-system calls of the file system (a FaultyCalls
  // to make some of them fail); it must outlive the TempWorkDir.
  explicit TempWorkDir(const SystemCalls& calls = PosixCalls())
      : fs(dir.Path(), calls), files(fs) {}

  TempDir dir;
  FileSystem fs;
  FileChannels files;
};

}  // namespace zarnel::testing
