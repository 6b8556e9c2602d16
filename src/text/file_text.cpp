#include "text/file_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zarnel {

Result<std::string> ReadFileText(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  auto failed = [&] {
    const std::string reason = errno != 0 ? std::strerror(errno) : "read error";
    return InputProblem(path, 0, "cannot be read: " + reason);
  };
  if (!in) return failed();
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return failed();
  return bytes.str();
}

}  // namespace zarnel
