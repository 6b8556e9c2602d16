/*
 * Makes a uniquely named directory under the system temporary directory and removes it with
 * everything in it on destruction. Paths, file writes and directory creation are all relative to
 * it. ReadFileBytes and Crlf read files back and build expected contents.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarnel::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zarnel-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a writable
  // std::string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the removal fails.
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
  return (fs::path(path_) / fs::path(relative)).string();
}

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  fs::path p = fs::path(path_) / fs::path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::MakeDir(std::string_view relative) const {
  fs::create_directories(fs::path(path_) / fs::path(relative));
}

bool TempDir::Exists(std::string_view relative) const {
  return fs::exists(fs::path(path_) / fs::path(relative));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Only LF is mapped, so Crlf("a\nb") gives "a\r\nb" and a CR already present is kept as it is.
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

}  // namespace zarnel::testing
