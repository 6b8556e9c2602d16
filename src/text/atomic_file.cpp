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

Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           const SystemCalls& calls) {
  auto failure = [&](std::string message) { return OutputProblem(path, std::move(message)); };
  struct stat info;
  if (calls.Lstat(path, info) == 0 && S_ISLNK(info.st_mode)) {
    return failure("is a symbolic link; it is left alone");
  }
  // A new file beside the target, under a name no other file has.
  std::random_device random;
  std::string temp_path;
  int fd = -1;
  std::optional<PendingTemporaryFile> pending;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    temp_path = path + suffix;
    // The file is recorded as being made before it is created, with SIGINT
    // and SIGTERM held back from this thread until the outcome is recorded:
    // a handler in another thread waits for that outcome, so a signal
    // finds every file this write made, and none that it did not (a name
    // that another file has, EEXIST).
    const TerminationSignalsHeld held;
    pending.emplace(temp_path);
    fd = calls.Open(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      pending->Made();
    } else {
      pending.reset();
    }
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) return failure(Reason("cannot be created", errno));
  auto abandon = [&](int error) {
    calls.Close(fd);
    calls.Unlink(temp_path);
    return failure(Reason("cannot be written", error));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = calls.Write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon(errno);
    if (n == 0) return abandon(EIO);
    written += static_cast<std::size_t>(n);
  }
  if (calls.Fsync(fd) != 0) return abandon(errno);
  if (calls.Close(fd) != 0) {
    const int error = errno;
    calls.Unlink(temp_path);
    return failure(Reason("cannot be written", error));
  }
  if (calls.Rename(temp_path, path) != 0) {
    const int error = errno;
    calls.Unlink(temp_path);
    return failure(Reason("cannot be written", error));
  }
  return {};
}

}  // namespace zarnel
