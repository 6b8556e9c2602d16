/*
 * Helpers that phrase messages about the model file: names quoted with their control bytes made
 * visible, key paths built from keys and array indices, numbers and TOML value kinds as words, and
 * a table's entries put in the order they stand in the file.
 */
#include "model/toml_reading.h"

#include <algorithm>

#include "model/toml_model_writer.h"
#include "text/csv.h"

namespace zarnel::toml_reading {

// Unlike TomlString, quotes and backslashes stay as they are; only control bytes change, to \xNN
// in lowercase hex, so a newline gives \x0a.
std::string Shown(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::string PathKey(std::string_view key) { return IsBareKey(key) ? std::string(key) : Shown(key); }

std::string Child(const std::string& path, std::string_view key) {
  // At the root the key stands alone; e.g. Child("", "output") gives output, and Child("output",
  // "times_d") gives output.times_d.
  return path.empty() ? PathKey(key) : path + "." + PathKey(key);
}

std::string Item(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

std::string NumberWord(double x) { return CsvNumber(x); }

std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

std::vector<std::pair<std::string_view, const toml::node*>> InFileOrder(const toml::table& table) {
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(key.str(), &node);
  // Entries are sorted by where their values begin, line first and then column, and stable_sort
  // keeps the table's own order for ties. The string_views point into the table's keys, so they
  // live only as long as the table.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position pa = a.second->source().begin;
    const toml::source_position pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

}  // namespace zarnel::toml_reading
