#include "text/file_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zarnel {

namespace {

constexpr std::size_t kReadBlock = 4096;  // bytes per read from the file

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

// Every byte of the open file `fd`; a read error ends the data like the end
// of the file, and its errno goes to `error`.
std::string ReadAll(const SystemCalls& calls, int fd, int& error) {
  std::string text;
  char block[kReadBlock];
  error = 0;
  while (true) {
    ssize_t n;
    do {
      n = calls.Read(fd, block, kReadBlock);
    } while (n < 0 && errno == EINTR);
    if (n < 0) error = errno;
    if (n <= 0) return text;
    text.append(block, static_cast<std::size_t>(n));
  }
}

}  // namespace

FileChannels::~FileChannels() { static_cast<void>(CloseAllFiles()); }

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

int FileChannels::ReadError(int channel) const {
  const Channel* ch = Get(channel);
  return ch != nullptr && ch->reading ? ch->read_error : 0;
}

Status FileChannels::OpenForWriting(int channel, std::string_view path) {
  return Open(channel, path, true);
}

Status FileChannels::OpenForReading(int channel, std::string_view path) {
  return Open(channel, path, false);
}

Status FileChannels::WriteStatus(int channel) const {
  const Channel* ch = Get(channel);
  if (ch != nullptr && ch->write_error) return *ch->write_error;
  return {};
}

Status FileChannels::Open(int channel, std::string_view path, bool writing) {
  auto failure = [&](std::string message) {
    return writing ? OutputProblem(std::string(path), std::move(message))
                   : InputProblem(std::string(path), 0, std::move(message));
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
  std::optional<Error> error;
  struct stat st;
  if (calls.Fstat(fd, st) != 0) {
    error = failure(Reason("cannot be opened", errno));
  } else if (!S_ISREG(st.st_mode)) {
    error = failure(S_ISDIR(st.st_mode) ? "is a directory, not a file" : "is not an ordinary file");
  } else if (!Lock(calls, fd, writing)) {
    error = failure(errno == EWOULDBLOCK ? "is in use by another process (another run?)"
                                         : Reason("cannot be locked", errno));
  } else if ((writing && calls.Ftruncate(fd, 0) != 0) ||
             calls.Fcntl(fd, F_SETFL, calls.Fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK) != 0) {
    error = failure(Reason("cannot be written", errno));
  }
  if (error) {
    calls.Close(fd);
    return *error;
  }
  Channel& ch = channels_[static_cast<std::size_t>(channel)];
  ch = Channel{};
  ch.fd = fd;
  ch.reading = !writing;
  ch.path = std::string(path);
  // A file read is read whole at once; the lock holds until it is closed.
  if (ch.reading) ch.reader = TextReader(ReadAll(calls, fd, ch.read_error));
  return {};
}

TextReader* FileChannels::Reader(int channel) {
  Channel* ch = Get(channel);
  return ch != nullptr && ch->reading ? &ch->reader : nullptr;
}

std::string FileChannels::ReadLine(int channel) {
  TextReader* reader = Reader(channel);
  return reader != nullptr ? reader->ReadLine() : std::string();
}

double FileChannels::ReadNumberField(int channel) {
  TextReader* reader = Reader(channel);
  return reader != nullptr ? reader->ReadNumberField() : 0.0;
}

std::string FileChannels::ReadField(int channel) {
  TextReader* reader = Reader(channel);
  return reader != nullptr ? reader->ReadField() : std::string();
}

bool FileChannels::AtEndOfFile(int channel) {
  TextReader* reader = Reader(channel);
  return reader == nullptr || reader->AtEnd();
}

int FileChannels::LineNumber(int channel) const {
  const Channel* ch = Get(channel);
  return ch != nullptr && ch->reading ? ch->reader.LineNumber() : 0;
}

void FileChannels::Write(Channel& ch, std::string_view bytes) {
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
          OutputProblem(ch.path, n < 0 ? Reason("cannot be written", errno) : "cannot be written");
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

void FileChannels::WriteLine(int channel, std::string_view text) {
  Channel* ch = Get(channel);
  if (ch == nullptr || ch->reading) return;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  Write(*ch, line);
  ch->line_start = ch->size;
}

Status FileChannels::CloseChannel(int channel) {
  Channel* ch = Get(channel);
  if (ch == nullptr) return {};
  std::optional<Error> error = ch->write_error;
  // Releases the lock. A file system may report a failed write only now (a
  // network file system, a quota).
  if (fs_.Calls().Close(ch->fd) != 0 && !ch->reading && !error) {
    error = OutputProblem(ch->path, Reason("cannot be written", errno));
  }
  *ch = Channel{};
  if (error) return *error;
  return {};
}

Status FileChannels::CloseAllFiles() {
  Status first;
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    Status closed = CloseChannel(channel);
    if (first && !closed) first = std::move(closed);
  }
  return first;
}

void ChannelLines::Line(std::string_view text) {
  if (ending_ == Ending::CrLf) {
    files_.WriteLine(channel_, text);
  } else {
    files_.WriteText(channel_, std::string(text) + "\n");
  }
}

Result<std::string> ReadFileText(const FileSystem& fs, std::string_view path) {
  FileChannels files(fs);
  constexpr int kChannel = 1;
  if (Status opened = files.OpenForReading(kChannel, path); !opened) return opened.error();
  // A model or time file cut short by a read error would be read as a
  // shorter file that may still make sense: it is refused instead.
  if (const int error = files.ReadError(kChannel); error != 0) {
    return InputProblem(std::string(path), 0, Reason("cannot be read", error));
  }
  std::string text;
  while (!files.AtEndOfFile(kChannel)) {
    // The bytes as they are, up to the end of the data (a Ctrl-Z ends it).
    text += files.ReadLine(kChannel);
    text += '\n';
  }
  return text;
}

}  // namespace zarnel
