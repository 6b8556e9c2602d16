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

}  // namespace
}  // namespace zarnel
