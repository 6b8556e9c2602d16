// "timin.dat" of any content through ReadStepSchedule: either a rejection
// that names the file, or a schedule in which every step the solver can
// take has a length within the limits of the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_workdir.h"
#include "model/input_limits.h"
#include "model/model_input.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnel;
  using zarnel::fuzz::Fail;
  zarnel::fuzz::WriteInput("timin.dat", data, size);
  FileSystem fs(zarnel::fuzz::WorkDir());
  FileChannels files(fs);
  Screen screen;
  if (auto error = files.OpenForWriting(kLogChannel, "run.log"))
    Fail("cannot create the log", error->Text());
  InputIo io{screen, files};
  auto model = std::make_unique<Model>();

  if (std::optional<InputError> error = ReadStepSchedule(*model, io)) {
    if (error->file != "timin.dat" || error->message.empty() || error->line < 0)
      Fail("a rejection without file or message", error->Text());
    return 0;
  }
  for (int k = 1; k <= kStepSizes; ++k) {
    if (!StepsUsingSize(*model, k)) continue;
    const double dt = model->StepSize[k];
    if (!(dt >= kMinStepSize && dt <= kMaxStepSize))
      Fail("a step size in use outside its limits", std::to_string(dt));
  }
  if (files.IsOpen(kInputChannel)) Fail("the file was left open");
  return 0;
}
