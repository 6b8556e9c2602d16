// The standard output of the commands: what std::cout is given goes to file
// descriptor 1 through a buffer that keeps the first write that failed, so
// that a command whose output did not all go out does not end as a success.
#pragma once

#include <array>
#include <iosfwd>
#include <streambuf>

namespace zarnel {

class StandardOutput : public std::streambuf {
 public:
  // Takes the place of `stream`'s buffer, writing to the file descriptor
  // `fd`, until it is destroyed; then flushes and gives `stream` its buffer
  // back.
  StandardOutput(std::ostream& stream, int fd);
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // errno of the first write that failed; 0 while every byte went out. After
  // a failure nothing more is written.
  int Error() const { return error_; }

  // The exit status of a command whose own status is `status`, once its
  // output has been flushed: an output that could not take it all (a full
  // disk, an I/O error) makes a status of 0 or 3 into 2, with a message on
  // `err`. A pipe whose reader stopped early (zarnel list | head -1) is no
  // failure: the reader had what it wanted.
  int Finish(int status, std::ostream& err);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes the buffer out; false after a failure.
  bool Drain();

  std::ostream& stream_;
  std::streambuf* previous_;
  int fd_;
  int error_ = 0;
  std::array<char, 4096> buffer_{};
};

}  // namespace zarnel
