// The text of a "timin.dat" of any content through ReadStepSchedule: either
// a rejection that names the file, or a schedule in which every step the
// solver can take has a length within the limits of the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_workdir.h"
#include "model/input_limits.h"
#include "model/time_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnel;
  using zarnel::fuzz::Fail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<StepSchedule> read = ReadStepSchedule(text);
  if (!read) {
    const Error& error = read.error();
    if (error.file != "timin.dat" || error.message.empty() || error.line < 0)
      Fail("a rejection without file or message", error.Text());
    return 0;
  }
  for (int k = 1; k <= kStepSizes; ++k) {
    if (!StepsUsingSize(read->StepBound, k)) continue;
    const double dt = read->StepSize[k];
    if (!(dt >= kMinStepSize && dt <= kMaxStepSize))
      Fail("a step size in use outside its limits", std::to_string(dt));
  }
  return 0;
}
