// The text of a "writim.dat" of any content through ReadTimeGrid: either a
// rejection that names the file, or at most 170 finite report times, each
// after the one before.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_workdir.h"
#include "model/time_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnel;
  using zarnel::fuzz::Fail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<ReportTimes> read = ReadTimeGrid(text);
  if (!read) {
    const Error& error = read.error();
    if (error.file != "writim.dat" || error.message.empty() || error.line < 0)
      Fail("a rejection without file or message", error.Text());
    return 0;
  }
  if (read->times.size() > static_cast<std::size_t>(kMaxTimes)) Fail("number of times");
  if (read->cut && read->times.size() != static_cast<std::size_t>(kMaxTimes))
    Fail("times cut short of the maximum");
  for (std::size_t i = 0; i < read->times.size(); ++i) {
    if (!std::isfinite(read->times[i])) Fail("a report time that is not finite");
    if (i > 0 && !(read->times[i] > read->times[i - 1])) Fail("report times that do not increase");
  }
  return 0;
}
