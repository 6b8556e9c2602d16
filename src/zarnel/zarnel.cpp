#include "zarnel/zarnel.h"

#include <filesystem>

#include "model/legacy_conversion.h"
#include "model/model_input.h"
#include "model/toml_model.h"
#include "solver/chain_solution.h"
#include "text/atomic_file.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/text_ops.h"
#include "text/whole_file.h"

namespace zarnel {

namespace {

// The text of the file `path` of `fs` read by `reader`.
template <typename Reader>
auto ReadWith(const FileSystem& fs, std::string_view path, Reader reader)
    -> decltype(reader(std::string_view())) {
  Result<std::string> text = ReadFileText(fs, path);
  if (!text) return text.error();
  return reader(*text);
}

// `error` with its file named by its host path.
Error OnDisk(const FileSystem& fs, Error error) {
  if (!error.file.empty()) error.file = fs.HostPath(error.file);
  return error;
}

}  // namespace

std::string_view LibraryVersion() { return ZARNEL_LIBRARY_VERSION; }

Result<ChainModel> ParseModel(std::string_view text, std::string_view file,
                              std::vector<Error>* warnings) {
  Result<TomlModel> read = ParseTomlModel(text, file);
  if (!read) return read.error();
  if (warnings != nullptr) *warnings = std::move(read->warnings);
  return std::move(read->model);
}

Result<ChainModel> LoadModel(const std::string& path, std::vector<Error>* warnings) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text) return text.error();
  return ParseModel(*text, path, warnings);
}

Result<ChainModel> LoadLegacyModel(const std::string& directory, std::string_view name) {
  if (std::error_code ec; !std::filesystem::is_directory(directory, ec)) {
    return InputProblem(directory, 0, "is not a directory");
  }
  const FileSystem fs(directory);
  Result<ReportTimes> times = ReadWith(fs, kTimeGridFile, ReadTimeGrid);
  if (!times) return OnDisk(fs, times.error());
  const std::string file = ModelFilePath(name);
  Result<Model> read =
      ReadWith(fs, file, [&](std::string_view text) { return ReadLegacyModel(text, file); });
  if (!read) return OnDisk(fs, read.error());
  auto model = std::make_unique<Model>(std::move(*read));
  SetReportTimes(*model, *times);
  Result<LegacyConversion> converted =
      ChainModelFromLegacy(*model, UpperCase(name), fs.HostPath(file));
  if (!converted) return converted.error();
  return std::move(converted->model);
}

Result<ChainTable> SolveModel(const ChainModel& model) { return SolveChainModel(model); }

Result<ChainTable> SolveModelAt(const ChainModel& model, std::span<const double> times_d) {
  return SolveChainModelAt(model, times_d);
}

int FindNuclide(const ChainModel& model, std::string_view name) {
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    if (model.nuclides[n].name == name) return static_cast<int>(n);
  }
  return -1;
}

}  // namespace zarnel
