#include "fuzz_workdir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zarnel::fuzz {

namespace fs = std::filesystem;

namespace {

std::string MakeWorkDir() {
  std::string pattern = (fs::temp_directory_path() / "zarnel-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  return pattern;
}

void RemoveWorkDir() {
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
}

}  // namespace

const std::string& WorkDir() {
  // Never destroyed, so that the exit handler can still use it.
  static const std::string* const dir = [] {
    auto* made = new std::string(MakeWorkDir());
    std::atexit(RemoveWorkDir);
    return made;
  }();
  return *dir;
}

void WriteInput(std::string_view relative, const std::uint8_t* data, std::size_t size) {
  const fs::path path = fs::path(WorkDir()) / fs::path(relative);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot create the input file", path.string());
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Fail("cannot write the input file", path.string());
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string ReadOutput(std::string_view relative) {
  const fs::path path = fs::path(WorkDir()) / fs::path(relative);
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

void Fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "zarnel fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace zarnel::fuzz
