// A rejected input: which file, which line, and what is wrong with it.
#pragma once

#include <string>

namespace zarnel {

struct InputError {
  std::string file;     // as the program names it, e.g. "input\MODEL1.inp"
  int line = 0;         // 1-based line number; 0 when no line applies
  std::string message;  // what is wrong, e.g. "more than 200 transfer lines"

  // "input\MODEL1.inp, line 12: more than 200 transfer lines"
  std::string Text() const;
};

}  // namespace zarnel
