/*
 * Tests the numbered file channels: reading lines and numeric fields with CR LF, CR or LF line
 * ends and Ctrl-Z as end of file, and writing items and lines ended by CR LF. Also covers mapping
 * backslash paths without regard to case, and refusing bad channel numbers, directories, FIFOs,
 * symbolic links and files locked by another process. Further checks confirm that descriptors
 * close on exec and that ReadFileText gives LF-ended text or an error naming the file. Each test
 * works in its own TempWorkDir, and forked children act as a second run or as a process holding a
 * lock.
 */
#include "text/file_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/faulty_calls.h"
#include "support/ok.h"
#include "support/temp_work_dir.h"
#include "text/file_system.h"

namespace zarnel {
namespace {

using testing::FaultyCalls;
using testing::Ok;
using testing::ReadFileBytes;

// Every line of `bytes` as ReadLine delivers it until AtEndOfFile.
std::vector<std::string> ReadAllLines(const std::string& bytes) {
  // A fresh working directory for each call keeps the cases of a table from seeing each other's
  // files.
  testing::TempWorkDir work;
  work.dir.Write("in.txt", bytes);
  std::vector<std::string> lines;
  // A failed open returns a line that no case expects, so the comparison in the test fails.
  if (!work.files.OpenForReading(kInputChannel, "in.txt")) return {"<open failed>"};
  // The cap of 100 ends the loop even if AtEndOfFile never turns true, so the test fails on the
  // comparison instead of hanging.
  while (!work.files.AtEndOfFile(kInputChannel) && lines.size() < 100)
    lines.push_back(work.files.ReadLine(kInputChannel));
  // Past the end: "" for ever, and still at the end.
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "");
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "");
  EXPECT_TRUE(work.files.AtEndOfFile(kInputChannel));
  return lines;
}

// Every numeric field of `bytes` as ReadNumberField delivers it until AtEndOfFile.
std::vector<double> ReadAllNumbers(const std::string& bytes) {
  testing::TempWorkDir work;
  work.dir.Write("in.txt", bytes);
  std::vector<double> numbers;
  // As in ReadAllLines, a failed open gives a value that no case expects.
  if (!work.files.OpenForReading(kInputChannel, "in.txt")) return {-999};
  while (!work.files.AtEndOfFile(kInputChannel) && numbers.size() < 100) {
    numbers.push_back(work.files.ReadNumberField(kInputChannel));
  }
  // Past the end, a field reads as 0 and the channel stays at its end.
  EXPECT_EQ(work.files.ReadNumberField(kInputChannel), 0.0);
  EXPECT_TRUE(work.files.AtEndOfFile(kInputChannel));
  return numbers;
}

// Ctrl-Z ends the file wherever it stands: a line it cuts ends there, and nothing after it is
// read. LF followed by CR counts as two line ends, giving an empty line between them.
TEST(FileChannels, ReadLineEndsLinesAtCrLfCrOrLf) {
  // With 127 x's the CR is byte 128 and the LF byte 129, so in 128-byte blocks the pair falls into
  // two blocks; it must still end one line, not two.
  const std::string x127(127, 'x');
  const std::string x300(300, 'x');
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"CR only", "a\rb\r", {"a", "b"}},
      {"mixed, last line without end", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"empty lines CR LF", "a\r\n\r\nb", {"a", "", "b"}},
      {"empty lines LF", "a\n\nb", {"a", "", "b"}},
      {"empty lines CR", "a\r\rb", {"a", "", "b"}},
      {"LF then CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"one empty line", "\r\n", {""}},
      {"empty file", "", {}},
      {"blanks and TABs kept", " a\tb \r\n", {" a\tb "}},
      {"Ctrl-Z mid-line",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z at a line start",
       "a\r\n\x1A"
       "b\r\n",
       {"a"}},
      {"Ctrl-Z only", "\x1A", {}},
      {"long line over blocks", x300 + "\r\ny", {x300, "y"}},
      {"CR LF split over a block boundary", x127 + "\r\nz", {x127, "z"}},
      {"Ctrl-Z after a full block",
       std::string(128, 'q') + "\x1A"
                               "more",
       {std::string(128, 'q')}},
  };
  // Each case gets its own directory and its own channel from ReadAllLines.
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.bytes), c.lines) << c.name;
}

// Blanks, commas and line ends separate fields, and an empty line or an empty field between commas
// reads as 0. A TAB inside a field does not separate it: "1.5\t2.5" gives the single value 1.52.
TEST(FileChannels, ReadNumberFieldSeparatorsAndLineEnds) {
  // The field is 2 + 253 = 255 characters, so in the cut case the two characters "25" that follow
  // start a new field: the first field reads 0 and the second 25.
  const std::string zeros = "0." + std::string(253, '0');  // a field of exactly 255 characters
  const struct {
    const char* name;
    std::string bytes;
    std::vector<double> numbers;
  } cases[] = {
      {"comma blank", "1.5, 2.5", {1.5, 2.5}},
      {"blank", "1.5 2.5", {1.5, 2.5}},
      {"comma", "1.5,2.5", {1.5, 2.5}},
      {"CR LF", "1.5\r\n2.5\r\n", {1.5, 2.5}},
      {"CR only", "1.5\r2.5\r", {1.5, 2.5}},
      {"LF only", "1.5\n2.5\n", {1.5, 2.5}},
      {"blanks before the comma", "1.5 ,2.5", {1.5, 2.5}},
      {"blanks and TABs before the line end", "1.5 \t \r\n2.5", {1.5, 2.5}},
      {"leading blanks", "   3", {3}},
      {"number at the very end", "1.5,2.5", {1.5, 2.5}},
      {"number before Ctrl-Z",
       "1.5\x1A"
       "2.5",
       {1.5}},
      {"Ctrl-Z after a line end",
       "1.5\r\n\x1A"
       "2.5\r\n",
       {1.5}},
      {"empty line CR LF gives 0", "1.5\r\n\r\n2.5\r\n", {1.5, 0, 2.5}},
      {"empty line LF gives 0", "1.5\n\n2.5\n", {1.5, 0, 2.5}},
      {"only a line end", "\r\n", {0}},
      {"empty field between commas", "1.5,,2.5", {1.5, 0, 2.5}},
      {"TAB inside a field", "1.5\t2.5", {1.52}},
      {"TAB before the line end", "1.5\t\r\n2", {1.5, 2}},
      {"field cut after 255 characters", zeros + "25", {0, 25}},
      {"255 characters and a separator", zeros + ",25", {0, 25}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> got = ReadAllNumbers(c.bytes);
    // The sizes are compared first so that the element loop never indexes past either vector.
    ASSERT_EQ(got.size(), c.numbers.size()) << c.name;
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since a decimal text may not parse to
    // the literal's exact double.
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_DOUBLE_EQ(got[i], c.numbers[i]) << c.name << " #" << i;
  }
}

TEST(FileChannels, LinesAndFieldsMix) {
  testing::TempWorkDir work;
  work.dir.Write("mix.txt", "START\r\n1, 2\n3\rEND\r\n");
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "mix.txt")));
  // LineNumber is the number of the line the next read starts on.
  EXPECT_EQ(work.files.LineNumber(kInputChannel), 1);
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "START");
  EXPECT_EQ(work.files.LineNumber(kInputChannel), 2);
  EXPECT_EQ(work.files.ReadNumberField(kInputChannel), 1.0);
  EXPECT_EQ(work.files.LineNumber(kInputChannel), 2);
  EXPECT_EQ(work.files.ReadNumberField(kInputChannel), 2.0);
  EXPECT_EQ(work.files.LineNumber(kInputChannel), 3);
  EXPECT_EQ(work.files.ReadNumberField(kInputChannel), 3.0);
  EXPECT_EQ(work.files.LineNumber(kInputChannel), 4);
  EXPECT_FALSE(work.files.AtEndOfFile(kInputChannel));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "END");
  EXPECT_EQ(work.files.LineNumber(kInputChannel), 5);
  EXPECT_TRUE(work.files.AtEndOfFile(kInputChannel));
}

// WriteText adds neither a separator nor a line end. WriteLine adds its text and CR LF, so an
// empty WriteLine finishes the pending line or writes an empty one.
TEST(FileChannels, WritesItemsBackToBackWithCrLf) {
  testing::TempWorkDir work;
  ASSERT_TRUE(Ok(work.files.OpenForWriting(kLogChannel, "run.log")));
  work.files.WriteText(kLogChannel, "Number of compartment =");
  work.files.WriteText(kLogChannel, " 12 ");
  work.files.WriteLine(kLogChannel, "");
  work.files.WriteText(kLogChannel, "x");
  work.files.WriteText(kLogChannel, "y");
  work.files.WriteLine(kLogChannel, "");
  work.files.WriteLine(kLogChannel, "");
  // Every item is in the file at once, before the channel is closed.
  EXPECT_EQ(ReadFileBytes(work.dir / "run.log"), "Number of compartment = 12 \r\nxy\r\n\r\n");
  // Closing adds nothing to what was already written.
  EXPECT_TRUE(Ok(work.files.CloseChannel(kLogChannel)));
  EXPECT_EQ(ReadFileBytes(work.dir / "run.log"), "Number of compartment = 12 \r\nxy\r\n\r\n");
}

TEST(FileChannels, WriteLineWritesTheLineWithItsEndAndStartsANewLine) {
  testing::TempWorkDir work;
  ASSERT_TRUE(Ok(work.files.OpenForWriting(kActChannel, "rows.act")));
  work.files.WriteLine(kActChannel, " 1.00E+00 2.5000E-01");
  EXPECT_EQ(ReadFileBytes(work.dir / "rows.act"), " 1.00E+00 2.5000E-01\r\n");
  work.files.WriteText(kActChannel, "  a");
  // A line begun item by item is finished by WriteLine.
  work.files.WriteLine(kActChannel, "b");
  work.files.WriteLine(kActChannel, "");
  EXPECT_EQ(ReadFileBytes(work.dir / "rows.act"), " 1.00E+00 2.5000E-01\r\n  ab\r\n\r\n");

  // Nothing on a channel that is not open or is open for reading.
  work.files.WriteLine(kU50Channel, "lost");
  work.dir.Write("in.txt", "kept\r\n");
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "in.txt")));
  // The input channel is open for reading, so this write is dropped; the in.txt check below shows
  // it.
  work.files.WriteLine(kInputChannel, "lost");
  EXPECT_TRUE(Ok(work.files.CloseAllFiles()));
  EXPECT_EQ(ReadFileBytes(work.dir / "rows.act"), " 1.00E+00 2.5000E-01\r\n  ab\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(work.dir / "in.txt"), "kept\r\n");
}

TEST(FileChannels, OpenForWritingEmptiesLongerFile) {
  testing::TempWorkDir work;
  work.dir.Write("output/MODEL1.act", std::string(1000, 'o') + "\r\nold rows\r\n");
  // The backslash is a directory separator in the program's paths. Opening for writing empties the
  // longer file at once, before anything new is written.
  ASSERT_TRUE(Ok(work.files.OpenForWriting(kActChannel, "output\\MODEL1.act")));
  EXPECT_EQ(ReadFileBytes(work.dir / "output/MODEL1.act"), "");
  work.files.WriteLine(kActChannel, "new");
  EXPECT_TRUE(Ok(work.files.CloseAllFiles()));
  EXPECT_EQ(ReadFileBytes(work.dir / "output/MODEL1.act"), "new\r\n");
}

TEST(FileChannels, PathsAreMappedWithoutRegardToCase) {
  testing::TempWorkDir work;
  work.dir.Write("input/model1.inp", "THALF\r\n");
  work.dir.Write("writim.dat", "START\r\n");
  // "input\\MODEL1.inp" finds input/model1.inp and "Writim.dat" finds writim.dat: names are
  // matched to the existing entries without regard to case.
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "input\\MODEL1.inp")));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "THALF");
  EXPECT_TRUE(Ok(work.files.CloseChannel(kInputChannel)));
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "Writim.dat")));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "START");
}

TEST(FileChannels, FailedOperationsDoNothing) {
  testing::TempWorkDir work;
  work.dir.Write("first.txt", "first\r\n");
  work.dir.Write("second.txt", "second\r\n");
  work.dir.MakeDir("sub");
  ASSERT_EQ(mkfifo((work.dir / "fifo").c_str(), 0600), 0);

  // Opens that fail leave the channel closed.
  EXPECT_FALSE(Ok(work.files.OpenForReading(1, "missing.txt")));
  EXPECT_FALSE(Ok(work.files.OpenForWriting(1, "nodir\\out.txt")));
  EXPECT_FALSE(Ok(work.files.OpenForReading(1, "sub")));
  EXPECT_FALSE(Ok(work.files.OpenForWriting(1, "sub")));
  EXPECT_FALSE(Ok(work.files.OpenForReading(1, "fifo")));  // refused, not waited on
  EXPECT_FALSE(Ok(work.files.OpenForWriting(1, "fifo")));
  // Channels 0 and kChannelCount + 1 lie outside the channels, so their opens fail and create no
  // file, as the two Exists checks show.
  EXPECT_FALSE(Ok(work.files.OpenForWriting(0, "zero.txt")));
  EXPECT_FALSE(Ok(work.files.OpenForWriting(kChannelCount + 1, "six.txt")));
  EXPECT_FALSE(work.dir.Exists("zero.txt"));
  EXPECT_FALSE(work.dir.Exists("six.txt"));
  EXPECT_FALSE(work.files.IsOpen(1));

  // A channel that is not open: "" and 0, nothing written, at the end.
  for (int ch : {0, 1, kChannelCount + 1, -1}) {
    EXPECT_EQ(work.files.ReadLine(ch), "");
    EXPECT_EQ(work.files.ReadNumberField(ch), 0.0);
    EXPECT_TRUE(work.files.AtEndOfFile(ch));
    work.files.WriteText(ch, "lost");
    work.files.WriteLine(ch, "lost");
    // Closing a channel that is not open, or that does not exist, succeeds and does nothing.
    EXPECT_TRUE(Ok(work.files.CloseChannel(ch)));
  }

  // Opening a channel that is open leaves the first file open and the
  // second file untouched.
  ASSERT_TRUE(Ok(work.files.OpenForWriting(1, "out.txt")));
  // out.txt stays open on channel 1, so these opens fail without truncating second.txt or creating
  // other.txt.
  EXPECT_FALSE(Ok(work.files.OpenForWriting(1, "second.txt")));
  EXPECT_FALSE(Ok(work.files.OpenForReading(1, "first.txt")));
  EXPECT_FALSE(Ok(work.files.OpenForWriting(1, "other.txt")));
  EXPECT_FALSE(work.dir.Exists("other.txt"));
  EXPECT_EQ(ReadFileBytes(work.dir / "second.txt"), "second\r\n");
  work.files.WriteText(1, "kept");
  // A write reaches the file at once, so "kept" can be read while the channel is still open.
  EXPECT_EQ(ReadFileBytes(work.dir / "out.txt"), "kept");

  // A writing channel reads nothing; a reading channel writes nothing.
  EXPECT_EQ(work.files.ReadLine(1), "");
  EXPECT_EQ(work.files.ReadNumberField(1), 0.0);
  EXPECT_TRUE(work.files.AtEndOfFile(1));
  ASSERT_TRUE(Ok(work.files.OpenForReading(2, "first.txt")));
  work.files.WriteText(2, "lost");
  work.files.WriteLine(2, "lost");
  EXPECT_EQ(ReadFileBytes(work.dir / "first.txt"), "first\r\n");
  // The refused writes neither changed first.txt nor moved the read position, so its first line
  // comes back.
  EXPECT_EQ(work.files.ReadLine(2), "first");

  // The same file on a second channel of this process is refused too.
  EXPECT_FALSE(Ok(work.files.OpenForWriting(3, "OUT.TXT")));
  // OUT.TXT maps to out.txt without regard to case, and the refused open did not empty it.
  EXPECT_EQ(ReadFileBytes(work.dir / "out.txt"), "kept");

  EXPECT_TRUE(Ok(work.files.CloseAllFiles()));
  EXPECT_FALSE(work.files.IsOpen(1));
  EXPECT_FALSE(work.files.IsOpen(2));
  EXPECT_TRUE(Ok(work.files.CloseChannel(1)));               // already closed: nothing
  EXPECT_TRUE(Ok(work.files.OpenForWriting(3, "out.txt")));  // free again once closed
}

TEST(FileChannels, WriteWithoutPermissionFails) {
  testing::TempWorkDir work;
  work.dir.Write("ro.txt", "keep");
  // The directory is opened to all users so the child can reach ro.txt, and the file is made
  // read-only for all users.
  ASSERT_EQ(chmod(work.dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((work.dir / "ro.txt").c_str(), 0444), 0);
  // Root may write any file, so the attempt runs as an unprivileged user then.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without running atexit handlers or flushing stdio, so GoogleTest's
  // end-of-process work happens only in the parent.
  if (child == 0) {
    // A child still running as root switches to group and user id 65534 first. Exit status 2 marks
    // a failed switch and tells it apart from 0 (refused) and 1 (opened).
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // Refused: status 0.
    _exit(work.files.OpenForWriting(1, "ro.txt") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // The file keeps its contents, so the refused open did not truncate it either.
  EXPECT_EQ(ReadFileBytes(work.dir / "ro.txt"), "keep");
}

// Runs `body` in a child process that holds an exclusive lock on `path`
// while the parent runs `while_held`.
template <typename Fn>
void WhileAnotherProcessHolds(const std::string& path, Fn while_held) {
  // The ready pipe carries one byte from the child once it has tried the lock. The release pipe is
  // held open by the parent, and the child waits until it reads end of file there.
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each side closes the pipe ends it does not use; otherwise the child's own copy of release[1]
    // would keep its read from ever seeing end of file.
    close(ready[0]);
    close(release[1]);
    const int fd = open(path.c_str(), O_RDWR);
    // LOCK_NB makes the child answer 'n' at once when it cannot take the lock, instead of blocking
    // the test.
    const char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    char byte;
    // The loop ends at end of file, when the parent closes release[1], or on a read error. The
    // lock is dropped when the child's descriptor closes at _exit.
    while (read(release[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char ok = 0;
  // Waiting for the child's answer makes while_held start only after the lock has been taken.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  while_held();
  // Closing release[1] lets the child exit and drop its lock; the waitpid below makes sure it is
  // gone before the caller goes on.
  close(release[1]);
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FileChannels, FileHeldByAnotherProcessCannotBeOpened) {
  testing::TempWorkDir work;
  work.dir.Write("output/MODEL1.log", "held contents\r\n");
  WhileAnotherProcessHolds(work.dir / "output/MODEL1.log", [&] {
    EXPECT_FALSE(Ok(work.files.OpenForWriting(kLogChannel, "output\\MODEL1.log")));
    EXPECT_FALSE(Ok(work.files.OpenForReading(kInputChannel, "output\\MODEL1.log")));
    EXPECT_FALSE(work.files.IsOpen(kLogChannel));
    EXPECT_FALSE(work.files.IsOpen(kInputChannel));
    // The held file keeps its contents.
    EXPECT_EQ(ReadFileBytes(work.dir / "output/MODEL1.log"), "held contents\r\n");
  });
  // Once the other process has let go, the open succeeds.
  EXPECT_TRUE(Ok(work.files.OpenForWriting(kLogChannel, "output\\MODEL1.log")));
  // With the lock gone, the open for writing succeeds and empties the file.
  EXPECT_EQ(ReadFileBytes(work.dir / "output/MODEL1.log"), "");
}

TEST(FileChannels, AFileWrittenIsHeldAgainstOtherProcessesAFileReadOnlyAgainstWriters) {
  testing::TempWorkDir work;
  work.dir.Write("in.dat", "1\r\n");
  // This process holds out.act for writing and in.dat for reading while each forked child tries to
  // open them with its own FileSystem and FileChannels.
  ASSERT_TRUE(Ok(work.files.OpenForWriting(kActChannel, "out.act")));
  ASSERT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "in.dat")));
  const struct {
    const char* name;
    bool writing;
    bool opens;  // in a second program, while this one holds its files
  } cases[] = {
      {"out.act", false, false},
      {"out.act", true, false},
      // Two runs read the same time files at once.
      {"in.dat", false, true},
      {"in.dat", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.writing ? " for writing" : " for reading"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A second program: its own file channels, its own open.
      FileSystem other_fs(work.dir.Path());
      FileChannels other(other_fs);
      const Status opened =
          c.writing ? other.OpenForWriting(1, c.name) : other.OpenForReading(1, c.name);
      // Exit 1 means the open succeeded, 0 that it was refused as in use by another process, and 2
      // that it failed for some other reason.
      if (opened) _exit(1);
      _exit(opened.error().message == "is in use by another process (another run?)" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.opens ? 1 : 0);
  }
  // The refused open of in.dat for writing did not truncate it.
  EXPECT_EQ(ReadFileBytes(work.dir / "in.dat"), "1\r\n");
}

TEST(FileChannels, NeverWritesThroughASymbolicLink) {
  testing::TempWorkDir work;
  work.dir.Write("elsewhere/keep.txt", "kept\r\n");
  work.dir.MakeDir("output");
  std::filesystem::create_symlink(work.dir / "elsewhere/keep.txt", work.dir / "output/M.act");
  // M.ext points at a file that does not exist, so following it would create elsewhere/none.txt;
  // both links are refused before anything is opened through them.
  std::filesystem::create_symlink(work.dir / "elsewhere/none.txt", work.dir / "output/M.ext");
  for (const char* path : {"output\\M.act", "output\\M.ext"}) {
    SCOPED_TRACE(path);
    const Status error = work.files.OpenForWriting(kActChannel, path);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().Text(), std::string(path) + ": is a symbolic link; it is left alone");
    EXPECT_EQ(error.error().kind, ErrorKind::Output);
    EXPECT_FALSE(work.files.IsOpen(kActChannel));
  }
  EXPECT_EQ(ReadFileBytes(work.dir / "elsewhere/keep.txt"), "kept\r\n");
  EXPECT_FALSE(work.dir.Exists("elsewhere/none.txt"));
  // A file that is only read may be a link.
  EXPECT_TRUE(Ok(work.files.OpenForReading(kInputChannel, "output\\M.act")));
  EXPECT_EQ(work.files.ReadLine(kInputChannel), "kept");
}

// Every entry in /proc/self/fd is a link to an open file. The descriptors whose targets are
// out.txt and in.dat must carry FD_CLOEXEC, so a program started from this process does not
// inherit them.
TEST(FileChannels, DescriptorsCloseOnExec) {
  testing::TempWorkDir work;
  work.dir.Write("in.dat", "1\r\n");
  ASSERT_TRUE(Ok(work.files.OpenForWriting(1, "out.txt")));
  ASSERT_TRUE(Ok(work.files.OpenForReading(2, "in.dat")));
  // canonical resolves the temporary directory's own path, so the strings compare equal to the
  // link targets in /proc.
  const std::string targets[] = {std::filesystem::canonical(work.dir / "out.txt").string(),
                                 std::filesystem::canonical(work.dir / "in.dat").string()};
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    // An entry whose link cannot be read is skipped rather than failing the test.
    if (ec) continue;
    for (const std::string& wanted : targets) {
      if (target.string() != wanted) continue;
      const int fd = std::stoi(entry.path().filename().string());
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << wanted;
      ++seen;
    }
  }
  // A count of 2 means each file was found open exactly once, each with FD_CLOEXEC set.
  EXPECT_EQ(seen, 2);
}

TEST(ReadFileText, GivesTheLinesUpToCtrlZEachEndedByLf) {
  testing::TempWorkDir work;
  // The file is stored as Input/Model.inp and asked for as "input\\MODEL.inp". CR LF, CR and LF
  // each become one LF, the last line gets an LF, and nothing from Ctrl-Z on is kept.
  work.dir.Write("Input/Model.inp", std::string("a\r\nb\rc\n\r\nlast") + '\x1a' + "after\r\n");
  Result<std::string> text = ReadFileText(work.fs, "input\\MODEL.inp");
  ASSERT_TRUE(text) << text.error().Text();
  EXPECT_EQ(*text, "a\nb\nc\n\nlast\n");
  work.dir.Write("empty.dat", "");
  // An empty file gives an empty text, not an error; value_or would give "?" only on an error.
  EXPECT_EQ(ReadFileText(work.fs, "empty.dat").value_or("?"), "");
}

// A model or time file that a read error cuts short is refused, not read
// as a shorter file.
TEST(ReadFileText, RefusesAFileCutShortByAReadError) {
  FaultyCalls calls;
  testing::TempWorkDir work(calls);
  // The file is read in blocks of 4096 bytes: the first goes through, the
  // second fails.
  work.dir.Write("input/M.inp", std::string(5000, 'a') + "\r\nb\r\n");
  // The 5000 + 4 bytes need two 4096-byte reads. PassNext lets the first through so that the
  // failure hits the second, after 4096 bytes are already in.
  calls.PassNext(FaultyCalls::Call::Read);
  calls.FailNext(FaultyCalls::Call::Read, EIO);
  Result<std::string> text = ReadFileText(work.fs, "input\\M.inp");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Text(), "input\\M.inp: cannot be read: Input/output error");
  // The faults are used up by then, so the same file reads whole.
  EXPECT_TRUE(ReadFileText(work.fs, "input\\M.inp")) << "read whole once the reads succeed";
}

TEST(ReadFileText, NamesTheFileThatCannotBeRead) {
  testing::TempWorkDir work;
  work.dir.MakeDir("sub");
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"writim.dat", "writim.dat: cannot be opened: No such file or directory"},
      {"input\\MISSING.inp", "input\\MISSING.inp: cannot be opened: No such file or directory"},
      {"sub", "sub: is a directory, not a file"},
      {"/dev/zero", "/dev/zero: is not an ordinary file"},
  };
  // Each error names the path as it was given, backslashes kept. /dev/zero exists but is a device,
  // so it is refused as not an ordinary file.
  for (const auto& c : cases) {
    Result<std::string> text = ReadFileText(work.fs, c.path);
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error().Text(), c.message);
  }
}

}  // namespace
}  // namespace zarnel
