// The one way a computation fails: a Result<T> holds either the value or an
// Error that says whether the input was at fault (a file or model rejected,
// status 2) or the output (a file that could not be written), and where:
// the file, the line or key path, and what is wrong.
#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace zarnel {

enum class ErrorKind {
  Input,   // the input was rejected: a file, a line, a key, a value
  Output,  // a result could not be written or read back whole
};

struct Error {
  std::string file;     // as the program names it, e.g. "input\MODEL1.inp"; "" for none
  int line = 0;         // 1-based line number; 0 when no line applies
  std::string message;  // what is wrong, e.g. "more than 200 transfer lines"
  ErrorKind kind = ErrorKind::Input;

  // "input\MODEL1.inp, line 12: more than 200 transfer lines"; only the
  // message when no file applies.
  std::string Text() const;
};

// An input problem in `file` (line 0 when none applies).
Error InputProblem(std::string file, int line, std::string message);
// An output problem with `file`.
Error OutputProblem(std::string file, std::string message);

// A value or the Error that prevented it. Must not be ignored.
template <typename T>
class [[nodiscard]] Result : public tl::expected<T, Error> {
 public:
  using Base = tl::expected<T, Error>;
  using Base::Base;
  Result(Base base) : Base(std::move(base)) {}  // NOLINT: implicit from tl::expected
  Result(Error error) : Base(tl::unexpect, std::move(error)) {}  // NOLINT: implicit
};

// Done, or the Error that stopped it.
using Status = Result<void>;

}  // namespace zarnel
