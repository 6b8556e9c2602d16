#include "driver/progress_line.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ostream>

namespace zarnel {

namespace {

// The line is redrawn at most this often (seconds).
constexpr double kRedraw = 0.2;
// The rate is shown from this time on (seconds).
constexpr double kSettled = 1;

std::string Duration(double seconds) {
  const long long s = std::llround(seconds);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

}  // namespace

std::string ProgressText(std::uint64_t done, std::uint64_t total, double seconds) {
  std::string text = "zarnel: " + std::to_string(done) + " of " + std::to_string(total) + " sets";
  // The rate and the time left once a second has passed: before that they
  // would mostly measure the start (reading and checking the model).
  if (done > 0 && seconds >= kSettled) {
    const double rate = static_cast<double>(done) / seconds;
    text += ", " + std::to_string(std::llround(rate)) + " per second, " +
            Duration(static_cast<double>(total - done) / rate) + " left";
  }
  return text;
}

ProgressLine::ProgressLine(std::ostream& out, std::function<double()> seconds)
    : out_(out), seconds_(std::move(seconds)) {
  if (!seconds_) {
    seconds_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  start_ = seconds_();
}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::SetsDone(std::uint64_t done, std::uint64_t total) {
  const double now = seconds_() - start_;
  if (done < total && last_shown_ >= 0 && now - last_shown_ < kRedraw) return;
  last_shown_ = now;
  const std::string text = ProgressText(done, total, now);
  // Spaces over what is left of a longer line before.
  const std::string blank(width_ > text.size() ? width_ - text.size() : 0, ' ');
  out_ << '\r' << text << blank << std::flush;
  width_ = text.size();
}

void ProgressLine::Finish() {
  if (width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace zarnel
