// Whole files written so that they appear complete or not at all: under a
// temporary name beside the target, then renamed over it, so that the
// target is either the complete new file or what stood there before.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/result.h"
#include "text/system_calls.h"

namespace zarnel {

// A file written piece by piece as its contents are made, which appears at
// its path complete or not at all: the pieces go to a temporary file beside
// the target (in blocks of kBlockBytes), which Commit syncs and renames over
// the target. A target that is a symbolic link is left alone and reported.
// Until Commit succeeds the target is untouched; a failure, or the writer's
// end without a Commit, removes the temporary file, as does a signal that
// ends the program (RemoveTemporaryFilesOnSignals). Errors name the file
// and what went wrong, as WriteFileAtomically's do; after one, every call
// returns it again.
class AtomicFileWriter {
 public:
  // Bytes gathered before they are written: a write per block, not per
  // piece. Every page of the block costs a small file's writing its first
  // touch; 64 KiB keep that to 16 pages, and a write per 64 KiB costs a
  // large file nothing measurable.
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

  // A writer of `path` (a host path) through `calls`, which must outlive
  // it; nothing is made before Open.
  explicit AtomicFileWriter(std::string path, const SystemCalls& calls = PosixCalls());
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file.
  Status Open();
  // Appends `bytes` to the file.
  Status Write(std::string_view bytes);
  // Writes what is gathered, syncs the file and renames it over the target.
  Status Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes `bytes` to `path` (a host path) through `calls`. A target that is a
// symbolic link is left alone and reported. On failure the target is
// untouched, no temporary file is left, and the error names the file and
// what went wrong ("out/a.png: cannot be written: No space left on device").
// The error is an output problem.

Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           const SystemCalls& calls = PosixCalls());

// Removes the temporary files of the whole-file writes under way (those
// that have not been renamed over their targets yet). Async-signal-safe:
// the paths are kept in buffers made before the files were opened, and only
// unlink is called. For a handler of a signal that ends the program.
void RemovePendingTemporaryFiles();

// Gives SIGINT and SIGTERM a handler that calls RemovePendingTemporaryFiles
// and then ends the program by the signal's default action, so that its
// exit status stays the signal's. A signal that is ignored stays ignored.
void RemoveTemporaryFilesOnSignals();

}  // namespace zarnel
