/*
 * Checks ReadWholeFile on regular files and on paths it must refuse. A regular file must come back
 * byte for byte, an empty file included. A missing file, a directory, a pipe, an endless device or
 * a failing read must each give an Input error naming the path and the reason.
 */
#include "text/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/faulty_calls.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::FaultyCalls;
using testing::TempDir;

TEST(WholeFile, ReadsEveryByte) {
  TempDir dir;
  std::string bytes(200000, 'x');
  bytes[7] = '\0';
  bytes.back() = '\r';
  dir.Write("t.csv", bytes);
  auto read = ReadWholeFile(dir / "t.csv");
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_EQ(*read, bytes);
  dir.Write("empty", "");
  // value_or("x") would turn a failed read into "x", so this check shows an empty file reads as
  // success with empty text.
  EXPECT_EQ(ReadWholeFile(dir / "empty").value_or("x"), "");
}

// A pipe is refused, not waited on: nothing may hang on a mistyped name.
TEST(WholeFile, RefusesWhatItCannotReadWhole) {
  TempDir dir;
  dir.MakeDir("sub");
  // mkfifo creates a named pipe; opening one for reading could block until a writer appears.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  dir.Write("t.csv", "a,b\n");
  // The first read is interrupted and made again; the second fails with EIO, and that failure is
  // the one reported.
  FaultyCalls interrupted_then_failing;
  interrupted_then_failing.FailNext(FaultyCalls::Call::Read, EINTR);
  interrupted_then_failing.FailNext(FaultyCalls::Call::Read, EIO);
  struct Case {
    std::string path;
    const SystemCalls* calls;
    std::string message;
  } cases[] = {
      {dir / "none.csv", &PosixCalls(),
       dir / "none.csv" + ": cannot be read: No such file or directory"},
      {dir / "sub", &PosixCalls(), dir / "sub" + ": cannot be read: it is a directory"},
      {dir / "pipe", &PosixCalls(), dir / "pipe" + ": cannot be read: it is not a regular file"},
      // A device that never ends is refused at once, not read for ever.
      {"/dev/zero", &PosixCalls(), "/dev/zero: cannot be read: it is not a regular file"},
      {dir / "t.csv", &interrupted_then_failing,
       dir / "t.csv" + ": cannot be read: Input/output error"},
  };
  for (const Case& c : cases) {
    auto read = ReadWholeFile(c.path, *c.calls);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().Text(), c.message);
    EXPECT_EQ(read.error().kind, ErrorKind::Input);
  }
}

}  // namespace
}  // namespace zarnel
