#include "text/file_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "text/number_text.h"

namespace zarnel {

namespace {

constexpr std::size_t kReadBlock = 128;  // bytes per read from the file
constexpr std::size_t kMaxField = 255;   // characters of a numeric field
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kTab = 0x09;
constexpr int kEndMark = 0x1A;  // Ctrl-Z: the data ends before it

// Takes the lock without waiting: exclusive for a file written, shared for
// one read, so that readers never fail each other while no reader gets a
// file that is being written. False when another open file description holds
// a lock that conflicts.
bool Lock(const SystemCalls& calls, int fd, bool exclusive) {
  int rc;
  do {
    rc = calls.Flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

std::string Reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

FileChannels::~FileChannels() { CloseAllFiles(); }

FileChannels::Channel* FileChannels::Get(int channel) {
  if (channel < 1 || channel > kChannelCount) return nullptr;
  Channel& ch = channels_[static_cast<std::size_t>(channel)];
  return ch.fd >= 0 ? &ch : nullptr;
}

const FileChannels::Channel* FileChannels::Get(int channel) const {
  if (channel < 1 || channel > kChannelCount) return nullptr;
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  return ch.fd >= 0 ? &ch : nullptr;
}

bool FileChannels::IsOpen(int channel) const { return Get(channel) != nullptr; }

std::optional<InputError> FileChannels::OpenForWriting(int channel, std::string_view path) {
  return Open(channel, path, true);
}

std::optional<InputError> FileChannels::OpenForReading(int channel, std::string_view path) {
  return Open(channel, path, false);
}

std::optional<InputError> FileChannels::WriteError(int channel) const {
  const Channel* ch = Get(channel);
  return ch != nullptr ? ch->write_error : std::nullopt;
}

std::optional<InputError> FileChannels::Open(int channel, std::string_view path, bool writing) {
  auto failure = [&](std::string message) {
    return InputError{std::string(path), 0, std::move(message)};
  };
  if (channel < 1 || channel > kChannelCount || IsOpen(channel)) {
    return failure("the file channel is in use");
  }
  const SystemCalls& calls = fs_.Calls();
  const std::string host = fs_.HostPath(path);
  // No O_TRUNC: a file is emptied only once this process holds its lock, so
  // a file that another process has open keeps its contents. O_NONBLOCK keeps
  // the open of a FIFO from waiting; such a file is refused below. A file is
  // never written through a symbolic link, which could point anywhere.
  const int flags =
      (writing ? (O_WRONLY | O_CREAT | O_NOFOLLOW) : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = calls.Open(host, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && writing && errno == ELOOP) {
    return failure("is a symbolic link; it is left alone");
  }
  if (fd < 0) return failure(Reason(writing ? "cannot be created" : "cannot be opened", errno));
  std::optional<InputError> error;
  struct stat st;
  if (calls.Fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    error = failure("is not an ordinary file");
  } else if (!Lock(calls, fd, writing)) {
    error = failure(errno == EWOULDBLOCK ? "is in use by another process (another run?)"
                                         : Reason("cannot be locked", errno));
  } else if ((writing && calls.Ftruncate(fd, 0) != 0) ||
             calls.Fcntl(fd, F_SETFL, calls.Fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK) != 0) {
    error = failure(Reason("cannot be written", errno));
  }
  if (error) {
    calls.Close(fd);
    return error;
  }
  Channel& ch = channels_[static_cast<std::size_t>(channel)];
  ch = Channel{};
  ch.fd = fd;
  ch.reading = !writing;
  ch.path = std::string(path);
  if (ch.reading) Peek(ch);  // fills the read buffer with the first block
  return std::nullopt;
}

int FileChannels::Peek(Channel& ch) {
  if (ch.pos >= ch.buffer.size()) {
    if (ch.eof) return -1;
    ch.buffer.resize(kReadBlock);
    ssize_t n;
    do {
      n = fs_.Calls().Read(ch.fd, ch.buffer.data(), kReadBlock);
    } while (n < 0 && errno == EINTR);
    // A read error ends the data like the end of the file.
    ch.buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ch.pos = 0;
    if (n <= 0) {
      ch.eof = true;
      return -1;
    }
  }
  const int c = ch.buffer[ch.pos];
  return c == kEndMark ? -1 : c;
}

void FileChannels::Advance(Channel& ch) {
  if (ch.pos < ch.buffer.size()) ++ch.pos;
}

std::string FileChannels::ReadLine(int channel) {
  std::string line;
  Channel* ch = Get(channel);
  if (ch == nullptr || !ch->reading) return line;
  for (int c = Peek(*ch); c >= 0; c = Peek(*ch)) {
    Advance(*ch);
    if (c == kCr) {
      if (Peek(*ch) == kLf) Advance(*ch);
      ++ch->line;
      break;
    }
    if (c == kLf) {
      ++ch->line;
      break;
    }
    line += static_cast<char>(c);
  }
  return line;
}

double FileChannels::ReadNumberField(int channel) {
  const std::string field = ReadField(channel);
  return field.empty() ? 0.0 : TextToNumber(field);
}

std::string FileChannels::ReadField(int channel) {
  Channel* ch = Get(channel);
  if (ch == nullptr || !ch->reading) return {};
  while (Peek(*ch) == ' ') Advance(*ch);
  if (Peek(*ch) < 0) return {};

  std::string field;
  bool separated = false;  // the field ended at a comma, a blank or a line end
  for (int c = Peek(*ch); c >= 0; c = Peek(*ch)) {
    if (c == ',' || c == ' ' || c == kCr || c == kLf) {
      separated = true;
      break;
    }
    if (field.size() == kMaxField) break;  // the rest is read as the next field
    Advance(*ch);
    if (c != kTab) field += static_cast<char>(c);  // a TAB neither ends nor joins the field
  }

  if (separated) {
    int c = Peek(*ch);
    while (c == ' ' || c == kTab) {
      Advance(*ch);
      c = Peek(*ch);
    }
    if (c == ',') {
      Advance(*ch);
    } else if (c == kCr) {
      Advance(*ch);
      if (Peek(*ch) == kLf) Advance(*ch);
      ++ch->line;
    } else if (c == kLf) {
      Advance(*ch);
      ++ch->line;
    }
  }
  return field;
}

bool FileChannels::AtEndOfFile(int channel) {
  Channel* ch = Get(channel);
  if (ch == nullptr || !ch->reading) return true;
  return Peek(*ch) < 0;
}

int FileChannels::LineNumber(int channel) const {
  const Channel* ch = Get(channel);
  return ch != nullptr && ch->reading ? ch->line : 0;
}

void FileChannels::Write(Channel& ch, std::string_view bytes) {
  ch.column += static_cast<int>(bytes.size());
  // After a failed write nothing more goes to the file: it holds the whole
  // lines written before the failure and nothing after a gap.
  if (ch.write_error) return;
  // Straight to the file: whatever was written survives the program's end.
  const SystemCalls& calls = fs_.Calls();
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = calls.Write(ch.fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Dropped, like any failed file operation; the channel keeps the
      // failure for the caller that asks, and the file loses the part of the
      // line that did go in, so that it ends with a whole line.
      ch.write_error =
          InputError{ch.path, 0, n < 0 ? Reason("cannot be written", errno) : "cannot be written"};
      if (ch.size != ch.line_start) calls.Ftruncate(ch.fd, ch.line_start);
      return;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
    ch.size += n;
  }
}

void FileChannels::WriteText(int channel, std::string_view text) {
  Channel* ch = Get(channel);
  if (ch != nullptr && !ch->reading) Write(*ch, text);
}

void FileChannels::WriteNumber(int channel, double x) {
  Channel* ch = Get(channel);
  if (ch != nullptr && !ch->reading) Write(*ch, NumberText(x) + ' ');
}

void FileChannels::WriteTab(int channel, int column) {
  Channel* ch = Get(channel);
  if (ch == nullptr || ch->reading) return;
  if (column < 1) column = 1;
  if (ch->column > column - 1) EndLine(channel);
  if (ch->column < column - 1)
    Write(*ch, std::string(static_cast<std::size_t>(column - 1 - ch->column), ' '));
}

void FileChannels::EndLine(int channel) {
  Channel* ch = Get(channel);
  if (ch == nullptr || ch->reading) return;
  Write(*ch, "\r\n");
  ch->column = 0;
  ch->line_start = ch->size;
}

void FileChannels::WriteLine(int channel, std::string_view text) {
  Channel* ch = Get(channel);
  if (ch == nullptr || ch->reading) return;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  Write(*ch, line);
  ch->column = 0;
  ch->line_start = ch->size;
}

std::optional<InputError> FileChannels::CloseChannel(int channel) {
  Channel* ch = Get(channel);
  if (ch == nullptr) return std::nullopt;
  std::optional<InputError> error = ch->write_error;
  // Releases the lock. A file system may report a failed write only now (a
  // network file system, a quota).
  if (fs_.Calls().Close(ch->fd) != 0 && !ch->reading && !error) {
    error = InputError{ch->path, 0, Reason("cannot be written", errno)};
  }
  *ch = Channel{};
  return error;
}

std::optional<InputError> FileChannels::CloseAllFiles() {
  std::optional<InputError> first;
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    std::optional<InputError> error = CloseChannel(channel);
    if (!first) first = std::move(error);
  }
  return first;
}

}  // namespace zarnel
