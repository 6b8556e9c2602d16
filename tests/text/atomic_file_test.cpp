#include "text/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace zarnel
