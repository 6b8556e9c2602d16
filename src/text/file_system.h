// The working directory of a run and the mapping of the program's paths
// ("input\MODEL1.inp", "..\") onto the host file system, plus the directory
// search used to list the model files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/system_calls.h"

namespace zarnel {

class FileSystem {
 public:
  // `directory` is a host path (absolute, or relative to the process's
  // current directory); it becomes the current directory of the program.
  // Every call to the operating system goes through `calls`, which must
  // outlive the FileSystem and the FileChannels that use it.
  explicit FileSystem(std::string directory = ".", const SystemCalls& calls = PosixCalls());

  // The operating-system calls of this file system and its file channels.
  const SystemCalls& Calls() const { return *calls_; }

  // The program's current directory as a host path.
  const std::string& CurrentDirectory() const { return current_; }

  // The host path for a program path. "\" and "/" both separate components;
  // a relative path starts at the current directory. A component that does
  // not exist as written is looked up without regard to letter case (the
  // first match in byte order wins); the rest of the path is kept as written.
  std::string HostPath(std::string_view path) const;

  // Makes `path` the current directory; a missing directory leaves it as it
  // is and returns false.
  bool ChangeDirectory(std::string_view path);

  // Starts a search of the current directory for ordinary files whose names
  // match `pattern` ("*" any run, "?" one character, letter case ignored);
  // returns the first name, or "" when none matches. Hidden names (a leading
  // "."), directories, devices, sockets and pipes are skipped; a symbolic
  // link counts as what it points to.
  std::string ListFirstName(std::string_view pattern);
  // The next name of the running search, or "" when there is no more.
  std::string ListNextName();

 private:
  const SystemCalls* calls_;
  std::string current_;
  std::vector<std::string> found_;
  std::size_t next_ = 0;
};

// True when `name` matches `pattern` ("*", "?"), letter case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace zarnel
