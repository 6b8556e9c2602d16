// "writim.dat" of any content through ReadTimeGrid: either a rejection that
// names the file, or at most 170 finite report times, and never a read past
// the end of the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_workdir.h"
#include "model/model_input.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnel;
  using zarnel::fuzz::Fail;
  zarnel::fuzz::WriteInput("writim.dat", data, size);
  FileSystem fs(zarnel::fuzz::WorkDir());
  FileChannels files(fs);
  Screen screen;
  if (auto error = files.OpenForWriting(kLogChannel, "run.log"))
    Fail("cannot create the log", error->Text());
  InputIo io{screen, files};
  auto model = std::make_unique<Model>();

  int Ntimes = kMaxTimes;
  if (std::optional<InputError> error = ReadTimeGrid(*model, io, Ntimes)) {
    if (error->file != "writim.dat" || error->message.empty() || error->line < 0)
      Fail("a rejection without file or message", error->Text());
    return 0;
  }
  if (Ntimes < 0 || Ntimes > kMaxTimes || model->Ntimes != Ntimes) Fail("number of times");
  for (int i = 1; i <= Ntimes; ++i) {
    if (!std::isfinite(model->TimeGrid[i])) Fail("a report time that is not finite");
  }
  if (files.IsOpen(kInputChannel)) Fail("the file was left open");
  return 0;
}
