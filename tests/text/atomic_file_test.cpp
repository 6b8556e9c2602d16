#include "text/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/faulty_calls.h"
#include "support/ok.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using Call = testing::FaultyCalls::Call;
using testing::FaultyCalls;
using testing::Ok;
using testing::ReadFileBytes;
using testing::TempDir;

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesWholeAndLeavesLinksAlone) {
  TempDir dir;
  ASSERT_TRUE(Ok(WriteFileAtomically(dir / "f", "one")));
  ASSERT_TRUE(Ok(WriteFileAtomically(dir / "f", "two")));
  EXPECT_EQ(ReadFileBytes(dir / "f"), "two");

  dir.Write("target", "kept");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  const Status error = WriteFileAtomically(dir / "link", "new");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().Text(), dir / "link" + ": is a symbolic link; it is left alone");
  EXPECT_EQ(ReadFileBytes(dir / "target"), "kept");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"f", "link", "target"}));
}

TEST(AtomicFile, AFileThatCannotBeMadeIsReported) {
  // /dev/null is not a directory, so the temporary file cannot be made.
  const Status error = WriteFileAtomically("/dev/null/x", "data");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().Text(), "/dev/null/x: cannot be created: Not a directory");
}

// Interrupted and partial writes are continued; a failure anywhere before
// the rename leaves the old file as it was and no temporary file behind.
TEST(AtomicFile, FailuresLeaveTheOldFileAndNothingElse) {
  {
    TempDir dir;
    FaultyCalls calls;
    calls.FailNext(Call::Write, EINTR);
    calls.ShortenNextWrite(3);
    ASSERT_TRUE(Ok(WriteFileAtomically(dir / "f", "whole contents", calls)));
    EXPECT_EQ(ReadFileBytes(dir / "f"), "whole contents");
  }
  const struct {
    Call call;
    int error;
    const char* message;
  } cases[] = {
      {Call::Open, EACCES, "cannot be created: Permission denied"},
      {Call::Write, ENOSPC, "cannot be written: No space left on device"},
      {Call::Fsync, EIO, "cannot be written: Input/output error"},
      {Call::Close, EIO, "cannot be written: Input/output error"},
      {Call::Rename, EXDEV, "cannot be written: Invalid cross-device link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    dir.Write("f", "old");
    FaultyCalls calls;
    calls.FailNext(c.call, c.error);
    const Status error = WriteFileAtomically(dir / "f", "new", calls);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().Text(), dir / "f" + ": " + c.message);
    EXPECT_EQ(ReadFileBytes(dir / "f"), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"f"});
  }
}

// Calls that, at their first write, do what a signal handler does and
// remove the temporary files of the writes under way.
class RemovingAtFirstWrite : public testing::FaultyCalls {
 public:
  explicit RemovingAtFirstWrite(const TempDir& dir) : dir_(dir) {}
  ssize_t Write(int fd, const void* data, std::size_t size) const override {
    if (!removed) {
      names_before = Names(dir_);
      RemovePendingTemporaryFiles();
      names_after = Names(dir_);
      removed = true;
    }
    return FaultyCalls::Write(fd, data, size);
  }
  mutable bool removed = false;
  mutable std::vector<std::string> names_before, names_after;

 private:
  const TempDir& dir_;
};

// The temporary file of a write under way is known to the signal handler's
// removal from its creation to its renaming, and only then.
TEST(AtomicFile, TheTemporaryFileIsRemovedOnASignalAndOnlyWhileItExists) {
  TempDir dir;
  dir.Write("kept", "another file");
  RemovingAtFirstWrite calls(dir);
  // The removal came in the middle: the temporary file was there, and went.
  ASSERT_FALSE(WriteFileAtomically(dir / "f.csv", "data", calls));
  ASSERT_EQ(calls.names_before.size(), 2u);
  EXPECT_EQ(calls.names_before[0].rfind("f.csv.tmp-", 0), 0u) << calls.names_before[0];
  EXPECT_EQ(calls.names_after, std::vector<std::string>{"kept"});
  EXPECT_EQ(Names(dir), std::vector<std::string>{"kept"});
  // A finished write is no longer pending: a removal afterwards keeps it.
  ASSERT_TRUE(Ok(WriteFileAtomically(dir / "f.csv", "data")));
  RemovePendingTemporaryFiles();
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"f.csv", "kept"}));
}

// Calls whose open, once it has created the file, lets another thread do
// what a signal handler there does, and returns only after that thread has
// had time to look: a process-directed signal is taken by any thread, while
// the writing thread holds it back.
class RemovingFromAnotherThreadDuringOpen : public testing::FaultyCalls {
 public:
  int Open(const std::string& path, int flags, mode_t mode) const override {
    const int fd = FaultyCalls::Open(path, flags, mode);
    if (fd >= 0 && !removal.valid()) {
      removal = std::async(std::launch::async, [] { RemovePendingTemporaryFiles(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fd;
  }
  mutable std::future<void> removal;
};

// A removal in another thread while the temporary file is being created
// waits for the creation and removes the new file.
TEST(AtomicFile, ARemovalInAnotherThreadDuringTheCreationRemovesTheFile) {
  TempDir dir;
  RemovingFromAnotherThreadDuringOpen calls;
  EXPECT_FALSE(WriteFileAtomically(dir / "f.csv", "data", calls));
  ASSERT_TRUE(calls.removal.valid());
  calls.removal.wait();
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
}

// The pieces of a file written as it is made are gathered into blocks (a
// write per block, not per piece; a piece as large as a block goes out on
// its own) under a temporary name; the target appears, whole, at Commit.
TEST(AtomicFileWriter, WritesBlocksAndTheFileAppearsWholeAtCommit) {
  TempDir dir;
  FaultyCalls calls;
  AtomicFileWriter file(dir / "f.csv", calls);
  ASSERT_TRUE(Ok(file.Open()));
  std::string expected;
  const std::string line(100, 'x');
  // Nearly 3 blocks in lines of 101 bytes.
  const std::size_t lines =
      (3 * AtomicFileWriter::kBlockBytes - AtomicFileWriter::kBlockBytes / 10) / 101;
  for (std::size_t i = 0; i < lines; ++i) {
    ASSERT_TRUE(Ok(file.Write(line)));
    ASSERT_TRUE(Ok(file.Write("\n")));
    expected += line + "\n";
  }
  const std::string large(AtomicFileWriter::kBlockBytes + 7, 'y');
  ASSERT_TRUE(Ok(file.Write(large)));
  expected += large;
  ASSERT_TRUE(Ok(file.Write("end\n")));
  expected += "end\n";
  const std::vector<std::string> during = Names(dir);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].rfind("f.csv.tmp-", 0), 0u) << during[0];
  ASSERT_TRUE(Ok(file.Commit()));
  EXPECT_EQ(ReadFileBytes(dir / "f.csv"), expected);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"f.csv"});
  // 2 blocks of lines and the rest of them when the large piece comes, the
  // large piece, "end" at Commit.
  EXPECT_EQ(calls.Count(Call::Write), 5);
}

// A failure while the file is being written, or at its end, removes the
// temporary file and names the file and the reason; every later call
// returns the same error, and the old file stays as it was.
TEST(AtomicFileWriter, AFailureLeavesTheOldFileAndNothingElse) {
  const struct {
    const char* name;
    Call call;
    int error;
    const char* message;
  } cases[] = {
      {"a block", Call::Write, ENOSPC, "cannot be written: No space left on device"},
      {"the sync", Call::Fsync, EIO, "cannot be written: Input/output error"},
      {"the close", Call::Close, EIO, "cannot be written: Input/output error"},
      {"the rename", Call::Rename, EACCES, "cannot be written: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("f", "old");
    FaultyCalls calls;
    calls.FailNext(c.call, c.error);
    AtomicFileWriter file(dir / "f", calls);
    ASSERT_TRUE(Ok(file.Open()));
    const std::string piece(AtomicFileWriter::kBlockBytes / 2, 'z');
    Status status;
    for (int i = 0; i < 4 && status; ++i) status = file.Write(piece);
    if (status) status = file.Commit();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), dir / "f" + ": " + c.message);
    EXPECT_EQ(status.error().kind, ErrorKind::Output);
    EXPECT_EQ(ReadFileBytes(dir / "f"), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"f"});
    const Status again = file.Write("more");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Text(), status.error().Text());
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Names(dir), std::vector<std::string>{"f"});
  }
}

// A writer that ends without Commit (an error elsewhere, an exception)
// leaves no file; a signal's removal while it writes removes its temporary
// file, and Commit then fails.
TEST(AtomicFileWriter, AnUnfinishedFileIsRemoved) {
  TempDir dir;
  {
    AtomicFileWriter file(dir / "f.csv");
    ASSERT_TRUE(Ok(file.Open()));
    ASSERT_TRUE(Ok(file.Write(std::string(AtomicFileWriter::kBlockBytes * 2, 'a'))));
    EXPECT_EQ(Names(dir).size(), 1u);
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{});

  AtomicFileWriter file(dir / "f.csv");
  ASSERT_TRUE(Ok(file.Open()));
  ASSERT_TRUE(Ok(file.Write("a,b\n")));
  RemovePendingTemporaryFiles();
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
  const Status committed = file.Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().Text(),
            dir / "f.csv" + ": cannot be written: No such file or directory");
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarnel
