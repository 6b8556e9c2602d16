// System calls for tests: every call goes to POSIX unless the test has
// scripted it to fail (with an errno, or a write that takes only part of its
// bytes), so that any failure can be made without root.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "text/system_calls.h"

namespace zarnel::testing {

class FaultyCalls : public PosixSystemCalls {
 public:
  enum class Call {
    Open,
    Read,
    Write,
    Close,
    Flock,
    Fstat,
    Fcntl,
    Ftruncate,
    Fsync,
    Stat,
    Lstat,
    ReadDirectory,
    RealPath,
    Rename,
    Unlink,
  };

  // The next `times` calls of `call` fail with `error` (after those that
  // are scripted already).
  void FailNext(Call call, int error, int times = 1) {
    for (int i = 0; i < times; ++i) Script(call).push_back(error);
  }
  // The next `times` calls of `call` go through (before the failures
  // scripted after them).
  void PassNext(Call call, int times = 1) {
    for (int i = 0; i < times; ++i) Script(call).push_back(0);
  }
  // The next write writes at most `bytes` bytes (and succeeds).
  void ShortenNextWrite(std::size_t bytes) { short_writes_.push_back(bytes); }
  // How many calls of `call` were made.
  int Count(Call call) const { return counts_[Index(call)]; }

  int Open(const std::string& path, int flags, mode_t mode) const override {
    return Fails(Call::Open) ? -1 : PosixSystemCalls::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) const override {
    return Fails(Call::Read) ? -1 : PosixSystemCalls::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) const override {
    if (Fails(Call::Write)) return -1;
    if (!short_writes_.empty()) {
      if (short_writes_.front() < size) size = short_writes_.front();
      short_writes_.pop_front();
    }
    return PosixSystemCalls::Write(fd, data, size);
  }
  int Close(int fd) const override {
    // The descriptor is closed all the same, as close(2) does on EINTR.
    const bool fails = Fails(Call::Close);
    const int rc = PosixSystemCalls::Close(fd);
    return fails ? -1 : rc;
  }
  int Flock(int fd, int operation) const override {
    return Fails(Call::Flock) ? -1 : PosixSystemCalls::Flock(fd, operation);
  }
  int Fstat(int fd, struct stat& st) const override {
    return Fails(Call::Fstat) ? -1 : PosixSystemCalls::Fstat(fd, st);
  }
  int Fcntl(int fd, int command, int argument) const override {
    return Fails(Call::Fcntl) ? -1 : PosixSystemCalls::Fcntl(fd, command, argument);
  }
  int Ftruncate(int fd, off_t length) const override {
    return Fails(Call::Ftruncate) ? -1 : PosixSystemCalls::Ftruncate(fd, length);
  }
  int Fsync(int fd) const override { return Fails(Call::Fsync) ? -1 : PosixSystemCalls::Fsync(fd); }
  int Stat(const std::string& path, struct stat& st) const override {
    return Fails(Call::Stat) ? -1 : PosixSystemCalls::Stat(path, st);
  }
  int Lstat(const std::string& path, struct stat& st) const override {
    return Fails(Call::Lstat) ? -1 : PosixSystemCalls::Lstat(path, st);
  }
  std::optional<std::vector<std::string>> ReadDirectory(const std::string& path) const override {
    if (Fails(Call::ReadDirectory)) return std::nullopt;
    return PosixSystemCalls::ReadDirectory(path);
  }
  std::optional<std::string> RealPath(const std::string& path) const override {
    if (Fails(Call::RealPath)) return std::nullopt;
    return PosixSystemCalls::RealPath(path);
  }
  int Rename(const std::string& from, const std::string& to) const override {
    return Fails(Call::Rename) ? -1 : PosixSystemCalls::Rename(from, to);
  }
  int Unlink(const std::string& path) const override {
    return Fails(Call::Unlink) ? -1 : PosixSystemCalls::Unlink(path);
  }

 private:
  static constexpr std::size_t kCalls = 15;
  static std::size_t Index(Call call) { return static_cast<std::size_t>(call); }
  std::deque<int>& Script(Call call) { return scripts_[Index(call)]; }

  // Counts the call and takes its next scripted outcome: true (with errno
  // set) when it is to fail.
  bool Fails(Call call) const {
    ++counts_[Index(call)];
    std::deque<int>& script = scripts_[Index(call)];
    if (script.empty()) return false;
    const int error = script.front();
    script.pop_front();
    if (error == 0) return false;
    errno = error;
    return true;
  }

  mutable std::array<std::deque<int>, kCalls> scripts_;
  mutable std::array<int, kCalls> counts_{};
  mutable std::deque<std::size_t> short_writes_;
};

}  // namespace zarnel::testing
