// The standard output of the commands: a failure to write it turns a
// success into status 2 with a message; a reader that stops early does not.
#include "driver/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <string>

#include "driver/commands.h"

namespace zarnel {
namespace {

// A pipe whose reading end is closed, as when `zarnel list | head -1` has
// had its line: a write to it fails with EPIPE (SIGPIPE is ignored, as the
// program ignores it).
struct ClosedPipe {
  ClosedPipe() {
    previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(pipe(fds), 0);
    close(fds[0]);
  }
  ~ClosedPipe() {
    close(fds[1]);
    std::signal(SIGPIPE, previous);
  }
  int fds[2] = {-1, -1};
  void (*previous)(int) = SIG_DFL;
};

TEST(StandardOutput, AFailedWriteMakesSuccessStatus2WithTheReason) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const struct {
    int status;
    int expected;
  } cases[] = {
      {kExitOk, kExitInput},
      {kExitIncomplete, kExitInput},
      {kExitUsage, kExitUsage},  // a worse status stays
      {kExitInput, kExitInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::ostringstream stream;
    std::ostringstream err;
    int status = 0;
    {
      StandardOutput output(stream, full);
      stream << "MODEL1\n";
      status = output.Finish(c.status, err);
      EXPECT_EQ(output.Error(), ENOSPC);
    }
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(err.str(),
              "zarnel: the standard output cannot be written: No space left on device\n");
    // The stream has its own buffer back.
    stream << "after";
    EXPECT_EQ(stream.str(), "after");
  }
  close(full);
}

TEST(StandardOutput, WhatIsWrittenGoesOutWholeAndAStoppedReaderIsNoFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::ostringstream stream;
  std::ostringstream err;
  {
    StandardOutput output(stream, fds[1]);
    const std::string long_line(10000, 'x');
    stream << long_line << '\n' << "last" << std::flush;
    EXPECT_EQ(output.Finish(kExitOk, err), kExitOk);
  }
  close(fds[1]);
  std::string read_back;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) read_back.append(buffer, n);
  close(fds[0]);
  EXPECT_EQ(read_back, std::string(10000, 'x') + "\nlast");
  EXPECT_EQ(err.str(), "");

  ClosedPipe closed;
  {
    StandardOutput output(stream, closed.fds[1]);
    stream << "MODEL1\n";
    EXPECT_EQ(output.Finish(kExitOk, err), kExitOk);
    EXPECT_EQ(output.Error(), EPIPE);
  }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace zarnel
