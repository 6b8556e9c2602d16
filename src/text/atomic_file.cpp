#include "text/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>

namespace zarnel {

namespace {

std::string Reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// The temporary files of the writes under way, for a signal handler. A
// slot is free (0), being filled or emptied by its writer (1), holds the
// path of a temporary file that exists (2), or holds the path of one that
// is being created (3). The handler reads only slots in state 2, whose path
// is complete and stays so while the state is 2; atomics of int are
// lock-free, so it may read them.
constexpr int kFree = 0;
constexpr int kBusy = 1;
constexpr int kMade = 2;
constexpr int kBeingMade = 3;
constexpr int kPendingSlots = 8;
constexpr std::size_t kPendingPathSize = 4096 + 32;
struct PendingFile {
  std::atomic<int> state{kFree};
  char path[kPendingPathSize] = {};
};
PendingFile g_pending[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Holds `path` in a free slot while the temporary file may exist: from
// before it is created until it has been renamed or removed. A path too
// long for a slot, or a ninth write at once, goes unrecorded (its file is
// then not removed on a signal).
class PendingTemporaryFile {
 public:
  explicit PendingTemporaryFile(const std::string& path) {
    if (path.size() >= kPendingPathSize) return;
    for (PendingFile& pending : g_pending) {
      int free_state = kFree;
      if (!pending.state.compare_exchange_strong(free_state, kBusy)) continue;
      std::memcpy(pending.path, path.c_str(), path.size() + 1);
      pending.state.store(kBeingMade);
      slot_ = &pending;
      return;
    }
  }
  // The file now exists: a signal removes it.
  void Made() {
    if (slot_ != nullptr) slot_->state.store(kMade);
  }
  ~PendingTemporaryFile() {
    if (slot_ != nullptr) slot_->state.store(kFree);
  }
  PendingTemporaryFile(const PendingTemporaryFile&) = delete;
  PendingTemporaryFile& operator=(const PendingTemporaryFile&) = delete;

 private:
  PendingFile* slot_ = nullptr;
};

// Waits, for at most a second, while `pending` is in state 3. Only another
// thread can be creating the file then (the creating thread holds the
// signals back meanwhile), so the state moves on by itself.
int SettledState(const PendingFile& pending) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const int state = pending.state.load();
    if (state != kBeingMade) return state;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 1) return state;
  }
}

// Holds SIGINT and SIGTERM back from this thread while it lives; one that
// arrives meanwhile is delivered when it ends.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    const int saved = errno;
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
    errno = saved;
  }
  ~TerminationSignalsHeld() {
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = saved;
  }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

extern "C" void RemoveAndDie(int sig) {
  const int saved = errno;
  RemovePendingTemporaryFiles();
  errno = saved;
  // The handler was installed with SA_RESETHAND: the signal's action is its
  // default again, and the signal, blocked while the handler runs, ends the
  // program as soon as the handler returns.
  raise(sig);
}

}  // namespace

void RemovePendingTemporaryFiles() {
  for (PendingFile& pending : g_pending) {
    if (SettledState(pending) == kMade) unlink(pending.path);
  }
}

void RemoveTemporaryFilesOnSignals() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

struct AtomicFileWriter::State {
  State(std::string target, const SystemCalls& system_calls)
      : path(std::move(target)), calls(system_calls) {}

  std::string path;
  std::string temp_path;
  const SystemCalls& calls;
  int fd = -1;
  std::optional<PendingTemporaryFile> pending;
  std::string block;
  Status outcome;  // the first failure, which every later call returns
  bool committed = false;

  Status Failure(std::string message) {
    outcome = OutputProblem(path, std::move(message));
    return outcome;
  }
  // Closes and removes the temporary file (what is left of it) after a
  // failure with `error`.
  Status Abandon(int error) {
    if (fd >= 0) calls.Close(fd);
    fd = -1;
    calls.Unlink(temp_path);
    pending.reset();
    return Failure(Reason("cannot be written", error));
  }
  // Writes all of `bytes`, continuing after interruptions and partial
  // writes.
  Status WriteAll(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = calls.Write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Abandon(errno);
      if (n == 0) return Abandon(EIO);
      written += static_cast<std::size_t>(n);
    }
    return {};
  }
};

AtomicFileWriter::AtomicFileWriter(std::string path, const SystemCalls& calls)
    : state_(std::make_unique<State>(std::move(path), calls)) {}

AtomicFileWriter::~AtomicFileWriter() {
  State& s = *state_;
  if (s.fd >= 0) {
    s.calls.Close(s.fd);
    s.calls.Unlink(s.temp_path);
  }
}

Status AtomicFileWriter::Open() {
  State& s = *state_;
  if (!s.outcome) return s.outcome;
  if (s.fd >= 0 || s.committed) return s.Failure("is opened twice");
  struct stat info;
  if (s.calls.Lstat(s.path, info) == 0 && S_ISLNK(info.st_mode)) {
    return s.Failure("is a symbolic link; it is left alone");
  }
  // A new file beside the target, under a name no other file has.
  std::random_device random;
  for (int attempt = 0; attempt < 16 && s.fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    s.temp_path = s.path + suffix;
    // The file is recorded as being made before it is created, with SIGINT
    // and SIGTERM held back from this thread until the outcome is recorded:
    // a handler in another thread waits for that outcome, so a signal
    // finds every file this write made, and none that it did not (a name
    // that another file has, EEXIST).
    const TerminationSignalsHeld held;
    s.pending.emplace(s.temp_path);
    s.fd = s.calls.Open(s.temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (s.fd >= 0) {
      s.pending->Made();
    } else {
      s.pending.reset();
    }
    if (s.fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (s.fd < 0) return s.Failure(Reason("cannot be created", errno));
  return {};
}

Status AtomicFileWriter::Write(std::string_view bytes) {
  State& s = *state_;
  if (!s.outcome) return s.outcome;
  if (s.fd < 0) return s.Failure("is written before it is opened");
  if (s.block.size() + bytes.size() < kBlockBytes) {
    // The whole block at once: growing it by doubling would copy it
    // several times and touch about twice the memory it ends up holding.
    if (s.block.capacity() < kBlockBytes) s.block.reserve(kBlockBytes);
    s.block.append(bytes);
    return {};
  }
  if (Status written = s.WriteAll(s.block); !written) return written;
  s.block.clear();
  if (bytes.size() >= kBlockBytes) return s.WriteAll(bytes);
  s.block.append(bytes);
  return {};
}

Status AtomicFileWriter::Commit() {
  State& s = *state_;
  if (!s.outcome) return s.outcome;
  if (s.fd < 0) return s.Failure("is committed before it is opened");
  if (Status written = s.WriteAll(s.block); !written) return written;
  s.block.clear();
  s.block.shrink_to_fit();
  if (s.calls.Fsync(s.fd) != 0) return s.Abandon(errno);
  const int fd = s.fd;
  s.fd = -1;
  if (s.calls.Close(fd) != 0) return s.Abandon(errno);
  if (s.calls.Rename(s.temp_path, s.path) != 0) return s.Abandon(errno);
  s.pending.reset();
  s.committed = true;
  return {};
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           const SystemCalls& calls) {
  AtomicFileWriter file(path, calls);
  if (Status opened = file.Open(); !opened) return opened;
  if (Status written = file.Write(bytes); !written) return written;
  return file.Commit();
}

}  // namespace zarnel
