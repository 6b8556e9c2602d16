/*
 * Implements the public library functions as thin wrappers over the model reader, the solver,
 * sampling and fitting. Each wrapper returns the error of the first failing step as it stands and
 * keeps no state between calls. Sampling goes through RequestOf, which checks SampleSettings and
 * copies them into a SampleRequest. A whole run solves every set and reduces them to percentile
 * bands. A shard instead returns part bytes, which MergedBandsCsv later reads back, merges and
 * reduces the same way. Legacy models are read through a FileSystem rooted at their directory, and
 * their errors name files by host path.
 */
#include "zarnel/zarnel.h"

#include <filesystem>

#include "fit/measurements.h"
#include "fit/model_fit.h"
#include "model/legacy_conversion.h"
#include "model/model_input.h"
#include "model/toml_model.h"
#include "solver/chain_solution.h"
#include "text/atomic_file.h"
#include "text/csv.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/line_sink.h"
#include "text/text_ops.h"
#include "text/whole_file.h"
#include "uncertainty/sample_design.h"
#include "uncertainty/sample_parts.h"
#include "uncertainty/sample_statistics.h"
#include "uncertainty/sampling.h"
#include "zarnel/fit_json.h"

namespace zarnel {

namespace {

// The text of the file `path` of `fs` read by `reader`.
template <typename Reader>
auto ReadWith(const FileSystem& fs, std::string_view path, Reader reader)
    -> decltype(reader(std::string_view())) {
  // When the read fails, its error comes back as the error of the reader's own result type, and
  // the reader is never called.
  Result<std::string> text = ReadFileText(fs, path);
  if (!text) return text.error();
  return reader(*text);
}

// `error` with its file named by its host path.
Error OnDisk(const FileSystem& fs, Error error) {
  // An error that names no file is left as it is; otherwise its file name is replaced by
  // fs.HostPath of it.
  if (!error.file.empty()) error.file = fs.HostPath(error.file);
  return error;
}

// The request of `settings`, as `zarnel sample` makes it of its options.
Result<SampleRequest> RequestOf(const SampleSettings& settings) {
  SampleRequest request;
  request.sets = settings.sets;
  request.seed = settings.seed;
  // MethodOfName fills request.method and reports whether the name is known; an unknown name gives
  // an error that lists the three methods.
  if (!MethodOfName(settings.method, request.method)) {
    return InputProblem(
        "", 0, "no sampling method " + settings.method + ": the methods are lhs, sobol and random");
  }
  if (settings.shards < 1 || settings.shard < 1 || settings.shard > settings.shards) {
    return InputProblem("", 0,
                        "shard " + std::to_string(settings.shard) + "/" +
                            std::to_string(settings.shards) +
                            ": give I/K, the I-th of K shards (1 <= I <= K)");
  }
  request.shard = settings.shard;
  request.shards = settings.shards;
  request.columns = settings.columns;
  request.threads = settings.threads;
  // The program's name and version, so that the parts of the library and
  // of `zarnel sample --shard` belong to the same run.
  request.producer = "zarnel " + std::string(LibraryVersion());
  return request;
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
  // The error_code overload keeps is_directory from throwing, so a missing or unreadable directory
  // gives this one error.
  if (std::error_code ec; !std::filesystem::is_directory(directory, ec)) {
    return InputProblem(directory, 0, "is not a directory");
  }
  const FileSystem fs(directory);
  // The report times are read before the model file, and a failure in either stops the load with
  // that file named by its host path.
  Result<ReportTimes> times = ReadWith(fs, kTimeGridFile, ReadTimeGrid);
  if (!times) return OnDisk(fs, times.error());
  const std::string file = ModelFilePath(name);
  Result<Model> read =
      ReadWith(fs, file, [&](std::string_view text) { return ReadLegacyModel(text, file); });
  if (!read) return OnDisk(fs, read.error());
  auto model = std::make_unique<Model>(std::move(*read));
  // The model gets the report times of writim.dat before it is converted.
  SetReportTimes(*model, *times);
  // Conversion is given the host path of the model file itself, so its errors need no OnDisk; the
  // nuclide takes the name in capitals.
  Result<LegacyConversion> converted =
      ChainModelFromLegacy(*model, UpperCase(name), fs.HostPath(file));
  if (!converted) return converted.error();
  return std::move(converted->model);
}

Result<ChainTable> SolveModel(const ChainModel& model) { return SolveChainModel(model); }

Result<ChainTable> SolveModelAt(const ChainModel& model, std::span<const double> times_d) {
  return SolveChainModelAt(model, times_d);
}

std::vector<std::string> ModelColumns(const ChainModel& model) { return ChainColumns(model); }

Status SolveModelRows(const ChainModel& model, std::span<const double> times_d,
                      const std::function<Status(std::span<const double> row)>& sink) {
  return SolveChainModelRows(model, times_d, sink);
}

std::string ChainTableCsv(const ChainTable& table) {
  LineText text;
  CsvWriter csv(text);
  csv.Header(table.columns);
  for (std::size_t r = 0; r < table.Rows(); ++r) csv.Row(table.Row(r));
  return text.Text();
}

Result<std::string> SampleBandsCsv(const ChainModel& model, const SampleSettings& settings) {
  // A shard covers only part of the sets, so bands are refused unless shards is 1; this check
  // comes before RequestOf's own shard checks.
  if (settings.shards != 1) {
    return InputProblem("", 0, "a shard gives a part file; the bands come from all parts");
  }
  Result<SampleRequest> request = RequestOf(settings);
  if (!request) return request.error();
  Result<SampleSlice> whole = SampleSets(model, *request, nullptr);
  if (!whole) return whole.error();
  Result<SampleBands> bands = BandsOf(*whole, settings.threads);
  if (!bands) return bands.error();
  return BandsCsv(*bands);
}

Result<std::string> SamplePartFile(const ChainModel& model, const SampleSettings& settings) {
  Result<SampleRequest> request = RequestOf(settings);
  if (!request) return request.error();
  // Unlike SampleBandsCsv, any valid shard is accepted here, and the slice is written as part
  // bytes without being reduced to bands.
  Result<SampleSlice> slice = SampleSets(model, *request, nullptr);
  if (!slice) return slice.error();
  return SamplePartBytes(*slice);
}

Result<std::pair<int, int>> PartFileShard(std::string_view part, const std::string& file) {
  Result<SampleSlice> slice = ReadSamplePart(part, file);
  if (!slice) return slice.error();
  return std::pair<int, int>(slice->shard, slice->shards);
}

Result<std::string> MergedBandsCsv(const std::vector<std::string>& parts,
                                   const std::vector<std::string>& files, int threads) {
  std::vector<SampleSlice> slices;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The first part that fails to read stops the merge; files.at(i) throws std::out_of_range when
    // files has fewer entries than parts.
    Result<SampleSlice> slice = ReadSamplePart(parts[i], files.at(i));
    if (!slice) return slice.error();
    slices.push_back(std::move(*slice));
  }
  // The file names go along so that merge errors can name the part they concern.
  Result<SampleSlice> whole = MergeSampleParts(std::move(slices), files);
  if (!whole) return whole.error();
  Result<SampleBands> bands = BandsOf(*whole, threads);
  if (!bands) return bands.error();
  return BandsCsv(*bands);
}

Result<ChainModel> ParseModelWithUnknowns(std::string_view text, std::string_view file,
                                          std::vector<Error>* warnings) {
  // ModelUnknowns::Allowed is the only difference from ParseModel: intakes whose amount or rate is
  // "fit" are accepted.
  Result<TomlModel> read = ParseTomlModel(text, file, ModelUnknowns::Allowed);
  if (!read) return read.error();
  if (warnings != nullptr) *warnings = std::move(read->warnings);
  return std::move(read->model);
}

bool HasUnknownIntakes(const ChainModel& model) { return HasUnknowns(model); }

Result<std::string> FitModelJson(const ChainModel& model, std::string_view data_csv,
                                 std::string_view model_file, std::string_view data_file) {
  // The same measurement vector goes to the fit and to FitJsonText, so its entries line up with
  // the fit's observations and predictions.
  Result<std::vector<Measurement>> data = ReadMeasurements(data_csv, data_file);
  if (!data) return data.error();
  Result<ModelFit> fit = FitModel(model, *data, model_file, data_file);
  if (!fit) return fit.error();
  return FitJsonText(model, *data, *fit);
}

int FindNuclide(const ChainModel& model, std::string_view name) {
  // A linear search with exact, case-sensitive comparison; when names repeat, the first match
  // wins.
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    if (model.nuclides[n].name == name) return static_cast<int>(n);
  }
  return -1;
}

}  // namespace zarnel
