#include "text/file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace zarnel {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string out = directory;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool Exists(const SystemCalls& calls, const std::string& path) {
  struct stat st;
  return calls.Lstat(path, st) == 0;
}

// Every entry name of a directory except "." and ".." (empty when it cannot
// be read), sorted in byte order.
std::vector<std::string> EntryNames(const SystemCalls& calls, const std::string& directory) {
  std::vector<std::string> names =
      calls.ReadDirectory(directory.empty() ? "/" : directory).value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

FileSystem::FileSystem(std::string directory, const SystemCalls& calls)
    : calls_(&calls), current_(std::move(directory)) {
  if (current_.empty()) current_ = ".";
}

std::string FileSystem::HostPath(std::string_view path) const {
  std::string out;
  std::size_t i = 0;
  if (!path.empty() && IsSeparator(path.front())) {
    out = "/";
    i = 1;
  } else {
    out = current_;
  }
  bool found = true;  // every component so far exists
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view component = path.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    std::string candidate = Join(out, component);
    if (found && component != "." && component != ".." && !Exists(*calls_, candidate)) {
      found = false;
      for (const std::string& name : EntryNames(*calls_, out)) {
        if (EqualIgnoringCase(name, component)) {
          candidate = Join(out, name);
          found = true;
          break;
        }
      }
    }
    out = std::move(candidate);
  }
  if (!path.empty() && IsSeparator(path.back()) && out.back() != '/') out += '/';
  return out;
}

bool FileSystem::ChangeDirectory(std::string_view path) {
  const std::string host = HostPath(path);
  struct stat st;
  if (calls_->Stat(host, st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A canonical absolute path keeps ".." meaning what it means to the kernel
  // and keeps the text from growing with every change.
  std::optional<std::string> real = calls_->RealPath(host);
  if (!real) return false;
  current_ = std::move(*real);
  return true;
}

std::string FileSystem::ListFirstName(std::string_view pattern) {
  found_.clear();
  next_ = 0;
  // A pattern may name a directory in front of the name pattern ("input\*.inp").
  std::string directory = current_;
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1])) --cut;
  if (cut > 0) directory = HostPath(pattern.substr(0, cut));
  const std::string_view name_pattern = pattern.substr(cut);
  for (std::string& name : EntryNames(*calls_, directory)) {
    if (name.front() == '.' || !WildcardMatch(name_pattern, name)) continue;
    struct stat st;  // stat follows a symbolic link to what it points to
    if (calls_->Stat(Join(directory, name), st) != 0 || !S_ISREG(st.st_mode)) continue;
    found_.push_back(std::move(name));
  }
  return ListNextName();
}

std::string FileSystem::ListNextName() {
  if (next_ >= found_.size()) {
    found_.clear();
    next_ = 0;
    return {};
  }
  return found_[next_++];
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the last "*" seen and the name
  // position it currently stands for.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star_p = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star_p != std::string_view::npos) {
      p = star_p + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace zarnel
