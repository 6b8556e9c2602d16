// Writes a model of the second form as TOML text that the reader reads back
// to the same model: the same names, the same numbers to the last bit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/chain_model.h"

namespace zarnel {

// The TOML text of `model`, after `comments` (each written as a "# " line).
// Numbers are the shortest texts that read back to the same doubles.
std::string TomlModelText(const ChainModel& model, const std::vector<std::string>& comments);

// A TOML basic string: `text` in double quotes, with \", \\ and control
// characters escaped.
std::string TomlString(std::string_view text);

// Whether a key can be written bare: letters, digits, "_" and "-" only.
bool IsBareKey(std::string_view key);

// A TOML key: bare when it is made of letters, digits, "_" and "-" only,
// else a quoted string.
std::string TomlKey(std::string_view key);

// A TOML number for a finite double: the shortest text that reads back to
// it, in a form that a TOML reader takes (never an integer beyond 64 bits).
std::string TomlNumber(double x);

}  // namespace zarnel
