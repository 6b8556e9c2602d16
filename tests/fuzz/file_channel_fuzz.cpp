// Line and numeric-field reading through the file channels, on any file.
// Lines must come out as a plain split of the bytes before the first
// Ctrl-Z at CR LF, CR or LF; every read must make progress, so that the
// read loops of the program end; fields must read as TextToNumber of their
// text; a mix of both kinds of read stays within the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_workdir.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/number_text.h"

namespace {

using zarnel::FileChannels;
using zarnel::kInputChannel;
using zarnel::fuzz::Fail;

constexpr char kEndMark = 0x1A;

// The lines of `bytes` as the reader must deliver them.
std::vector<std::string> ExpectedLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndMark));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') line += bytes[i++];
    if (i < bytes.size()) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

void ReadLines(FileChannels& files, std::string_view bytes) {
  const std::vector<std::string> expected = ExpectedLines(bytes);
  std::size_t count = 0;
  while (!files.AtEndOfFile(kInputChannel)) {
    if (count >= expected.size()) Fail("more lines than the file holds");
    if (files.LineNumber(kInputChannel) != static_cast<int>(count) + 1) Fail("line number");
    const std::string line = files.ReadLine(kInputChannel);
    if (line != expected[count]) Fail("line differs", line);
    ++count;
  }
  if (count != expected.size()) Fail("fewer lines than the file holds");
  if (!files.ReadLine(kInputChannel).empty()) Fail("a line past the end");
  if (files.ReadNumberField(kInputChannel) != 0) Fail("a number past the end");
}

// The text of the first numeric field: leading blanks skipped, up to a
// comma, blank, CR, LF or Ctrl-Z, TABs left out, at most 255 characters.
std::string FirstField(std::string_view bytes) {
  std::size_t i = bytes.find_first_not_of(' ');
  std::string field;
  for (; i < bytes.size() && field.size() < 255; ++i) {
    const char c = bytes[i];
    if (c == ',' || c == ' ' || c == '\r' || c == '\n' || c == kEndMark) break;
    if (c != '\t') field += c;
  }
  return field;
}

void ReadFields(FileChannels& files, std::string_view bytes) {
  const double first = files.ReadNumberField(kInputChannel);
  const double expected = zarnel::TextToNumber(FirstField(bytes));
  if (!(first == expected || (std::isnan(first) && std::isnan(expected))))
    Fail("the first field is not the number of its text", FirstField(bytes));
  const std::size_t limit = bytes.size() + 1;
  std::size_t count = 0;
  while (!files.AtEndOfFile(kInputChannel)) {
    if (++count > limit) Fail("a numeric field read makes no progress");
    const double x = files.ReadNumberField(kInputChannel);
    if (std::isnan(x)) Fail("a numeric field gave NaN");
  }
}

// Fields and lines in turn, as a reader of a mixed file would take them.
void ReadMixed(FileChannels& files, std::string_view bytes) {
  const std::size_t limit = bytes.size() + 1;
  std::size_t count = 0;
  bool field = true;
  while (!files.AtEndOfFile(kInputChannel)) {
    if (++count > limit) Fail("a mixed read makes no progress");
    if (field) {
      files.ReadNumberField(kInputChannel);
    } else {
      files.ReadLine(kInputChannel);
    }
    field = !field;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zarnel::fuzz::WriteInput("in.txt", data, size);
  zarnel::FileSystem fs(zarnel::fuzz::WorkDir());
  FileChannels files(fs);
  for (auto read : {ReadLines, ReadFields, ReadMixed}) {
    if (const zarnel::Status opened = files.OpenForReading(kInputChannel, "in.txt"); !opened)
      Fail("cannot open the input", opened.error().Text());
    read(files, bytes);
    if (!files.CloseChannel(kInputChannel)) Fail("cannot close the input");
  }
  return 0;
}
