// Where a writer's lines go: a file channel, a string, a test's list.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnel {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // One line; `text` holds no line end, the sink adds its own.
  virtual void Line(std::string_view text) = 0;
};

// Lines kept in a list, in order.
class LineList : public LineSink {
 public:
  void Line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Lines appended to a text, each followed by `line_end`.
class LineText : public LineSink {
 public:
  explicit LineText(std::string line_end = "\n") : line_end_(std::move(line_end)) {}
  void Line(std::string_view text) override {
    text_.append(text);
    text_.append(line_end_);
  }
  const std::string& Text() const { return text_; }

 private:
  std::string line_end_;
  std::string text_;
};

// Lines dropped.
class NoLines : public LineSink {
 public:
  void Line(std::string_view) override {}
};

}  // namespace zarnel
