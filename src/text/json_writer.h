// JSON text for results that other programs read (`--json FILE`): objects,
// arrays, strings, numbers at full precision (the shortest text that reads
// back to the same double), true, false and null, indented by two blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnel {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the object being written.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  // A finite number as its shortest text; null for NaN and infinities,
  // which JSON cannot hold.
  JsonWriter& Number(double x);
  JsonWriter& Integer(long long n);
  JsonWriter& Bool(bool b);
  JsonWriter& Null();

  // The text written so far, with a final LF once the outermost value is
  // complete.
  const std::string& Text() const { return text_; }

 private:
  // Before a value: the comma and line break after the previous one.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string text_;
  struct Level {
    bool empty = true;
  };
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// `text` as a JSON string, with its quotes.
std::string JsonString(std::string_view text);

}  // namespace zarnel
