#include "text/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zarnel {

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string Reason() { return std::strerror(errno); }

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return Fail(error, path + " is a symbolic link; it is left alone");
  }
  std::vector<char> temp(path.begin(), path.end());
  const std::string suffix = ".tmp-XXXXXX";
  temp.insert(temp.end(), suffix.begin(), suffix.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(error, "cannot create " + path + ": " + Reason());
  const std::string temp_path = temp.data();
  auto abandon = [&](const std::string& what) {
    const std::string reason = Reason();
    ::close(fd);
    ::unlink(temp_path.c_str());
    return Fail(error, what + ": " + reason);
  };
  // mkstemp makes the file private; give it the permissions a new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) return abandon("cannot write " + path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon("cannot write " + path);
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("cannot write " + path);
  if (::close(fd) != 0) {
    const std::string reason = Reason();
    ::unlink(temp_path.c_str());
    return Fail(error, "cannot write " + path + ": " + reason);
  }
  if (::rename(temp_path.c_str(), path.c_str()) != 0) {
    const std::string reason = Reason();
    ::unlink(temp_path.c_str());
    return Fail(error, "cannot write " + path + ": " + reason);
  }
  return true;
}

}  // namespace zarnel
