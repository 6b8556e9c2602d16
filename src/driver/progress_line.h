// The progress line of a long computation on stderr: "zarnel: 120 of 1000
// sets, 85 per second, 10 s left", redrawn in place at most a few times a
// second and cleared at the end. Only for a terminal: the commands attach
// it when stderr is one.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "uncertainty/parallel_sets.h"

namespace zarnel {

// The line for `done` of `total` sets after `seconds`: the rate and the
// time left from one second on.
std::string ProgressText(std::uint64_t done, std::uint64_t total, double seconds);

class ProgressLine : public SetListener {
 public:
  // Writes to `out`; `seconds` reads a clock in seconds (steady; by default
  // the system's monotonic clock).
  explicit ProgressLine(std::ostream& out, std::function<double()> seconds = {});
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void SetsDone(std::uint64_t done, std::uint64_t total) override;
  // Clears the line (also done when it is destroyed).
  void Finish();

 private:
  std::ostream& out_;
  std::function<double()> seconds_;
  double start_ = 0;
  double last_shown_ = -1;
  std::size_t width_ = 0;  // of the line on the terminal now
};

// True when stderr is a terminal.
bool StderrIsTerminal();

}  // namespace zarnel
