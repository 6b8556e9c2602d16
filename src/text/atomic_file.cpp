#include "text/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace zarnel {

namespace {

std::string Reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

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
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    temp_path = path + suffix;
    fd = calls.Open(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
