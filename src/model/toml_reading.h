// What the readers of the TOML model file share: names and key paths as
// messages show them, numbers as words, the kinds of TOML values, and the
// entries of a table in file order. Only the model library's sources
// include this header (it needs toml++, which only they see).
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnel::toml_reading {

// A name as it appears in a message: in double quotes, control bytes shown
// as \xNN so that a message stays one readable line.
std::string Shown(std::string_view name);

// A key as it is written in a key path: bare when it can be, else quoted.
std::string PathKey(std::string_view key);

// The key path of `key` in the table at `path` ("output.times_d").
std::string Child(const std::string& path, std::string_view key);

// The key path of entry `index` of the array at `path` ("nuclide[1]").
std::string Item(const std::string& path, std::size_t index);

// Numbers in messages: the shortest text that reads back the same.
std::string NumberWord(double x);

// What a value is, for messages: "a table", "a string", "a number", ...
std::string TypeName(const toml::node& node);

// The entries of a table in the order they stand in the file.
std::vector<std::pair<std::string_view, const toml::node*>> InFileOrder(const toml::table& table);

}  // namespace zarnel::toml_reading
