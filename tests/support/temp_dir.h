// A temporary directory for a test, removed with everything in it when the
// test ends, and small helpers to put files into it and read them back.
#pragma once

#include <string>
#include <string_view>

namespace zarnel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Host path of `relative` inside the directory.
  std::string operator/(std::string_view relative) const;
  // Writes `bytes` to `relative`, creating the directories on the way.
  void Write(std::string_view relative, std::string_view bytes) const;
  void MakeDir(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string path_;
};

// The whole contents of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Text with every "\n" replaced by CR LF, for expected file contents.
std::string Crlf(std::string_view text);

}  // namespace zarnel::testing
