// The operating-system calls behind the file channels, the file system and
// whole-file writes. The program makes them through this interface, POSIX by
// default, so that a test can make any one of them fail (a short write,
// EINTR, ENOSPC) without root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zarnel {

// Each call does what its POSIX namesake does and fails as it does: -1 (or
// nothing) with errno set.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const std::string& path, int flags, mode_t mode) const = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t size) const = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) const = 0;
  virtual int Close(int fd) const = 0;
  virtual int Flock(int fd, int operation) const = 0;
  virtual int Fstat(int fd, struct stat& st) const = 0;
  // fcntl with an int argument (F_GETFL, F_SETFL).
  virtual int Fcntl(int fd, int command, int argument) const = 0;
  virtual int Ftruncate(int fd, off_t length) const = 0;
  virtual int Fsync(int fd) const = 0;
  virtual int Stat(const std::string& path, struct stat& st) const = 0;
  virtual int Lstat(const std::string& path, struct stat& st) const = 0;
  // The entry names of a directory but "." and "..", in the order readdir
  // gives them (opendir, readdir, closedir).
  virtual std::optional<std::vector<std::string>> ReadDirectory(const std::string& path) const = 0;
  // The canonical absolute path (realpath).
  virtual std::optional<std::string> RealPath(const std::string& path) const = 0;
  virtual int Rename(const std::string& from, const std::string& to) const = 0;
  virtual int Unlink(const std::string& path) const = 0;
};

// The calls themselves. It holds no state; tests derive from it to make
// chosen calls fail and pass the rest on.
class PosixSystemCalls : public SystemCalls {
 public:
  int Open(const std::string& path, int flags, mode_t mode) const override;
  ssize_t Read(int fd, void* buffer, std::size_t size) const override;
  ssize_t Write(int fd, const void* data, std::size_t size) const override;
  int Close(int fd) const override;
  int Flock(int fd, int operation) const override;
  int Fstat(int fd, struct stat& st) const override;
  int Fcntl(int fd, int command, int argument) const override;
  int Ftruncate(int fd, off_t length) const override;
  int Fsync(int fd) const override;
  int Stat(const std::string& path, struct stat& st) const override;
  int Lstat(const std::string& path, struct stat& st) const override;
  std::optional<std::vector<std::string>> ReadDirectory(const std::string& path) const override;
  std::optional<std::string> RealPath(const std::string& path) const override;
  int Rename(const std::string& from, const std::string& to) const override;
  int Unlink(const std::string& path) const override;
};

// The one PosixSystemCalls of the program (immutable, as it has no state).
const SystemCalls& PosixCalls();

}  // namespace zarnel
