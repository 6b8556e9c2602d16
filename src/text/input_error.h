// What went wrong with a file: a rejected input, or a file that could not be
// opened, read or written. Which file, which line, and what is wrong.
#pragma once

#include <string>

namespace zarnel {

struct InputError {
  std::string file;     // as the program names it, e.g. "input\MODEL1.inp"; "" for none
  int line = 0;         // 1-based line number; 0 when no line applies
  std::string message;  // what is wrong, e.g. "more than 200 transfer lines"

  // "input\MODEL1.inp, line 12: more than 200 transfer lines"; only the
  // message when no file applies.
  std::string Text() const;
};

}  // namespace zarnel
