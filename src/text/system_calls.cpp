#include "text/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace zarnel {

int PosixSystemCalls::Open(const std::string& path, int flags, mode_t mode) const {
  return ::open(path.c_str(), flags, mode);
}

ssize_t PosixSystemCalls::Read(int fd, void* buffer, std::size_t size) const {
  return ::read(fd, buffer, size);
}

ssize_t PosixSystemCalls::Write(int fd, const void* data, std::size_t size) const {
  return ::write(fd, data, size);
}

int PosixSystemCalls::Close(int fd) const { return ::close(fd); }

int PosixSystemCalls::Flock(int fd, int operation) const { return ::flock(fd, operation); }

int PosixSystemCalls::Fstat(int fd, struct stat& st) const { return ::fstat(fd, &st); }

int PosixSystemCalls::Fcntl(int fd, int command, int argument) const {
  return ::fcntl(fd, command, argument);
}

int PosixSystemCalls::Ftruncate(int fd, off_t length) const { return ::ftruncate(fd, length); }

int PosixSystemCalls::Fsync(int fd) const { return ::fsync(fd); }

int PosixSystemCalls::Stat(const std::string& path, struct stat& st) const {
  return ::stat(path.c_str(), &st);
}

int PosixSystemCalls::Lstat(const std::string& path, struct stat& st) const {
  return ::lstat(path.c_str(), &st);
}

std::optional<std::vector<std::string>> PosixSystemCalls::ReadDirectory(
    const std::string& path) const {
  struct Closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, Closer> dir(::opendir(path.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> PosixSystemCalls::RealPath(const std::string& path) const {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

int PosixSystemCalls::Rename(const std::string& from, const std::string& to) const {
  return ::rename(from.c_str(), to.c_str());
}

int PosixSystemCalls::Unlink(const std::string& path) const { return ::unlink(path.c_str()); }

const SystemCalls& PosixCalls() {
  static const PosixSystemCalls calls;
  return calls;
}

}  // namespace zarnel
