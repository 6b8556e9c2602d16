// The file channels and the file system when the operating system's calls
// fail or do only part of their work, made to happen through FaultyCalls.
#include "text/system_calls.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/faulty_calls.h"
#include "support/ok.h"
#include "support/temp_dir.h"
#include "support/temp_work_dir.h"
#include "text/file_channel.h"
#include "text/file_system.h"

namespace zarnel {
namespace {

using Call = testing::FaultyCalls::Call;
using testing::FaultyCalls;
using testing::Ok;
using testing::ReadFileBytes;
using testing::TempDir;

TEST(SystemCallFaults, InterruptedCallsAreMadeAgain) {
  FaultyCalls calls;
  calls.FailNext(Call::Open, EINTR, 2);
  calls.FailNext(Call::Flock, EINTR);
  calls.FailNext(Call::Read, EINTR);
  testing::TempWorkDir work(calls);
  work.dir.Write("in.txt", "first\r\nsecond\r\n");
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "in.txt")));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "first");
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "second");
  EXPECT_TRUE(work.files.AtEndOfFile(kInputChannel));
  EXPECT_EQ(calls.Count(Call::Open), 3);
  EXPECT_EQ(calls.Count(Call::Flock), 2);

  calls.FailNext(Call::Write, EINTR, 3);
  ASSERT_TRUE(Ok(work.files.OpenForWriting(kLogChannel, "out.txt")));
  work.files.WriteLine(kLogChannel, "a whole line");
  EXPECT_EQ(ReadFileBytes(work.dir / "out.txt"), "a whole line\r\n");
  EXPECT_EQ(calls.Count(Call::Write), 4);
  EXPECT_TRUE(Ok(work.files.WriteStatus(kLogChannel)));
}

// A write that takes only part of its bytes is continued until the line is
// in the file whole.
TEST(SystemCallFaults, ShortWritesAreCompleted) {
  FaultyCalls calls;
  testing::TempWorkDir work(calls);
  ASSERT_TRUE(Ok(work.files.OpenForWriting(kActChannel, "rows.act")));
  calls.ShortenNextWrite(1);
  calls.ShortenNextWrite(3);
  work.files.WriteLine(kActChannel, "0.00E+00  1.0000E+00");
  work.files.WriteText(kActChannel, "x");
  work.files.WriteLine(kActChannel, "   ");
  EXPECT_EQ(ReadFileBytes(work.dir / "rows.act"), "0.00E+00  1.0000E+00\r\nx   \r\n");
  EXPECT_EQ(calls.Count(Call::Write), 5);
  EXPECT_TRUE(Ok(work.files.WriteStatus(kActChannel)));
}

// A full disk: the channel keeps the first failure (a later one does not
// replace it) until it is closed, and writes nothing more, so that the file
// ends with the last whole line before the failure.
TEST(SystemCallFaults, FailedWriteEndsTheFileAtTheLastWholeLine) {
  FaultyCalls calls;
  testing::TempWorkDir work(calls);
  FileChannels& files = work.files;
  ASSERT_TRUE(Ok(files.OpenForWriting(kExtChannel, "output.ext")));
  files.WriteLine(kExtChannel, "one");
  files.WriteText(kExtChannel, "tw");
  // Two bytes go in, then the disk is full.
  calls.ShortenNextWrite(2);
  calls.PassNext(Call::Write);
  calls.FailNext(Call::Write, ENOSPC);
  files.WriteLine(kExtChannel, "o and more");
  const int writes = calls.Count(Call::Write);
  files.WriteLine(kExtChannel, "three");
  files.WriteText(kExtChannel, "four");
  files.WriteLine(kExtChannel, "");
  EXPECT_EQ(calls.Count(Call::Write), writes);
  EXPECT_EQ(ReadFileBytes(work.dir / "output.ext"), "one\r\n");
  const Status error = files.WriteStatus(kExtChannel);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().Text(), "output.ext: cannot be written: No space left on device");
  EXPECT_EQ(error.error().kind, ErrorKind::Output);
  EXPECT_TRUE(Ok(files.WriteStatus(kLogChannel)));  // not open

  const Status closed = files.CloseChannel(kExtChannel);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().Text(), "output.ext: cannot be written: No space left on device");
  EXPECT_TRUE(Ok(files.WriteStatus(kExtChannel)));
  ASSERT_TRUE(Ok(files.OpenForWriting(kExtChannel, "output.ext")));
  EXPECT_TRUE(Ok(files.WriteStatus(kExtChannel)));
  files.WriteLine(kExtChannel, "again");
  EXPECT_TRUE(Ok(files.CloseChannel(kExtChannel)));
  EXPECT_EQ(ReadFileBytes(work.dir / "output.ext"), "again\r\n");
}

// A close that fails reports the file written; a file only read, nothing.
TEST(SystemCallFaults, FailedCloseOfAFileWrittenIsReported) {
  FaultyCalls calls;
  testing::TempWorkDir work(calls);
  FileChannels& files = work.files;
  work.dir.Write("in.dat", "1\r\n");
  work.dir.MakeDir("output");
  ASSERT_TRUE(Ok(files.OpenForReading(kInputChannel, "in.dat")));
  ASSERT_TRUE(Ok(files.OpenForWriting(kLogChannel, "output\\M.log")));
  ASSERT_TRUE(Ok(files.OpenForWriting(kActChannel, "output\\M.act")));
  files.WriteLine(kLogChannel, "a line");
  files.WriteLine(kActChannel, "a row");
  calls.PassNext(Call::Close);  // the log
  calls.FailNext(Call::Close, EIO, 2);
  const Status error = files.CloseAllFiles();
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().Text(), "output\\M.act: cannot be written: Input/output error");
  for (int channel = 1; channel <= kChannelCount; ++channel) EXPECT_FALSE(files.IsOpen(channel));

  ASSERT_TRUE(Ok(files.OpenForReading(kInputChannel, "in.dat")));
  calls.FailNext(Call::Close, EIO);
  EXPECT_TRUE(Ok(files.CloseChannel(kInputChannel)));
}

// A read error ends the data like the end of the file.
TEST(SystemCallFaults, ReadErrorEndsTheData) {
  FaultyCalls calls;
  testing::TempWorkDir work(calls);
  // The open reads the file in blocks of 4096 bytes: the first goes
  // through, the second fails.
  work.dir.Write("in.txt", std::string(5000, 'a') + "\r\nb\r\n");
  calls.PassNext(Call::Read);
  calls.FailNext(Call::Read, EIO);
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "in.txt")));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), std::string(4096, 'a'));
  EXPECT_TRUE(work.files.AtEndOfFile(kInputChannel));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "");
}

// Every way an open can fail says which file and why, and leaves the
// channel free and an existing file as it was.
TEST(SystemCallFaults, FailedOpenNamesFileAndReason) {
  const struct {
    Call call;
    int error;
    bool writing;
    const char* text;
    int passes = 0;  // calls of `call` that go through before the failure
  } cases[] = {
      {Call::Open, EACCES, true, "output\\M.log: cannot be created: Permission denied"},
      {Call::Open, ENOENT, false, "output\\M.log: cannot be opened: No such file or directory"},
      {Call::Fstat, EIO, true, "output\\M.log: cannot be opened: Input/output error"},
      {Call::Flock, EWOULDBLOCK, true,
       "output\\M.log: is in use by another process (another run?)"},
      {Call::Flock, ENOLCK, false, "output\\M.log: cannot be locked: No locks available"},
      {Call::Ftruncate, EIO, true, "output\\M.log: cannot be written: Input/output error"},
      {Call::Fcntl, EBADF, false, "output\\M.log: cannot be written: Bad file descriptor", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FaultyCalls calls;
    testing::TempWorkDir work(calls);
    work.dir.Write("output/M.log", "kept\r\n");
    calls.PassNext(c.call, c.passes);
    calls.FailNext(c.call, c.error);
    const Status error = c.writing ? work.files.OpenForWriting(kLogChannel, "output\\M.log")
                                   : work.files.OpenForReading(kLogChannel, "output\\M.log");
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().Text(), c.text);
    EXPECT_FALSE(work.files.IsOpen(kLogChannel));
    EXPECT_EQ(ReadFileBytes(work.dir / "output/M.log"), "kept\r\n");
    EXPECT_EQ(calls.Count(Call::Close), c.call == Call::Open ? 0 : 1);
  }
}

// The directory search and the change of directory, when the directory
// cannot be read or a name not resolved: nothing is found, the current
// directory stays.
TEST(SystemCallFaults, FileSystemFailuresFindNothing) {
  TempDir dir;
  dir.Write("input/model1.inp", "");
  FaultyCalls calls;
  FileSystem fs(dir.Path(), calls);

  calls.FailNext(Call::ReadDirectory, EACCES);
  EXPECT_EQ(fs.ListFirstName("input\\*.inp"), "");
  calls.FailNext(Call::Stat, EIO);
  EXPECT_EQ(fs.ListFirstName("input\\*.inp"), "");
  EXPECT_EQ(fs.ListFirstName("input\\*.inp"), "model1.inp");

  const std::string before = fs.CurrentDirectory();
  calls.FailNext(Call::RealPath, ENOENT);
  EXPECT_FALSE(fs.ChangeDirectory("input"));
  EXPECT_EQ(fs.CurrentDirectory(), before);
  calls.FailNext(Call::Stat, EACCES);
  EXPECT_FALSE(fs.ChangeDirectory("input"));
  EXPECT_TRUE(fs.ChangeDirectory("input"));

  // A component looked up without regard to letter case: an unreadable
  // directory leaves it as written.
  calls.FailNext(Call::ReadDirectory, EACCES);
  EXPECT_EQ(fs.HostPath("MODEL1.INP"), fs.CurrentDirectory() + "/MODEL1.INP");
  EXPECT_EQ(fs.HostPath("MODEL1.INP"), fs.CurrentDirectory() + "/model1.inp");
}

}  // namespace
}  // namespace zarnel
