/*
 * A stream buffer that takes the place of a stream's own, gathers bytes in a 4096-byte array and
 * passes them to a file descriptor with write(). overflow, xsputn and sync all empty the array
 * through Drain, which remembers the errno of the first failed write and after that writes nothing
 * more. Finish turns that remembered error into the command's exit status.
 */
#include "driver/standard_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "driver/commands.h"

namespace zarnel {

StandardOutput::StandardOutput(std::ostream& stream, int fd)
    : stream_(stream), previous_(stream.rdbuf(this)), fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StandardOutput::~StandardOutput() {
  Drain();
  stream_.rdbuf(previous_);
}

bool StandardOutput::Drain() {
  const char* data = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  // The put area is reset before the writes, so after a failure the unsent bytes are dropped and
  // the array starts empty again rather than filling up.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  while (left > 0 && error_ == 0) {
    const ssize_t n = write(fd_, data, left);
    // A write cut short by a signal is tried again; a return of 0 is recorded as EIO so the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return error_ == 0;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize StandardOutput::xsputn(const char* text, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    if (pptr() == epptr() && !Drain()) break;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize take = std::min(room, count - done);
    std::memcpy(pptr(), text + done, static_cast<std::size_t>(take));
    pbump(static_cast<int>(take));
    done += take;
  }
  return done;
}

int StandardOutput::sync() { return Drain() ? 0 : -1; }

int StandardOutput::Finish(int status, std::ostream& err) {
  stream_.flush();
  if (error_ == 0 || error_ == EPIPE) return status;
  err << "zarnel: the standard output cannot be written: " << std::strerror(error_) << '\n';
  return status == kExitOk || status == kExitIncomplete ? kExitInput : status;
}

}  // namespace zarnel
