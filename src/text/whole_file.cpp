#include "text/whole_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace zarnel {

Result<std::string> ReadWholeFile(const std::string& path, const SystemCalls& calls) {
  auto refused = [&](const std::string& why) {
    return InputProblem(path, 0, "cannot be read: " + why);
  };
  // Not blocking: a pipe without a writer must not hold the program up.
  int fd;
  do {
    fd = calls.Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return refused(std::strerror(errno));
  struct stat st {};
  if (calls.Fstat(fd, st) != 0) {
    const int error = errno;
    calls.Close(fd);
    return refused(std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    calls.Close(fd);
    return refused(S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
  }
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = calls.Read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      calls.Close(fd);
      return refused(std::strerror(error));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  calls.Close(fd);
  return bytes;
}

}  // namespace zarnel
