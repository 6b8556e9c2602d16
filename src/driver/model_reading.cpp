#include "driver/model_reading.h"

#include "driver/commands.h"
#include "driver/input_selection.h"
#include "model/model_input.h"
#include "solver/result_files.h"
#include "text/cp437.h"
#include "text/file_channel.h"
#include "text/screen.h"
#include "text/text_ops.h"

namespace zarnel {

std::string ListedName(FileSystem& fs, std::string_view wanted) {
  for (const std::string& name : ListModelNames(fs)) {
    if (LowerCase(name) == LowerCase(wanted)) return name;
  }
  return "";
}

std::string NotListedMessage(std::string_view wanted, std::string_view directory) {
  return "no model '" + std::string(wanted) + "' in " + std::string(directory) +
         "/input (zarnel list shows the models)";
}

std::variant<ListedModel, std::string> ReadListedModel(FileSystem& fs, std::string_view wanted,
                                                       std::string_view directory,
                                                       bool time_files) {
  const std::string listed = ListedName(fs, wanted);
  if (listed.empty()) return NotListedMessage(wanted, directory);

  auto file = ListedModelFile(fs, listed);
  if (auto* error = std::get_if<InputError>(&file)) {
    return ErrorTextOnDisk(fs, std::string(directory), *error);
  }

  const std::string& path = std::get<std::string>(file);
  Result<ReportTimes> times = ReportTimes{};
  Result<StepSchedule> schedule = StepSchedule{};
  if (time_files) {
    times = ReadInputFile(fs, kTimeGridFile, ReadTimeGrid);
    if (!times) return ErrorTextOnDisk(fs, std::string(directory), times.error());
    schedule = ReadInputFile(fs, kStepScheduleFile, ReadStepSchedule);
    if (!schedule) return ErrorTextOnDisk(fs, std::string(directory), schedule.error());
  }
  Result<Model> read =
      ReadInputFile(fs, path, [&](std::string_view text) { return ReadLegacyModel(text, path); });
  if (!read) return ErrorTextOnDisk(fs, std::string(directory), read.error());
  auto model = std::make_unique<Model>(std::move(*read));
  if (time_files) {
    SetReportTimes(*model, *times);
    SetStepSchedule(*model, *schedule);
  }
  return ListedModel{listed, std::move(model)};
}

std::vector<std::string> ListedGroups(const Model& model) {
  std::vector<std::string> groups;
  for (int j = 1; j <= model.Nsource; ++j) groups.push_back(WordCase(model.SourceList[j]));
  groups.emplace_back("Total");
  return groups;
}

int ListedGroupColumn(const Model& model, std::string_view group) {
  const std::vector<std::string> groups = ListedGroups(model);
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (LowerCase(groups[k]) == LowerCase(group)) return static_cast<int>(k) + 1;
  }
  return 0;
}

std::optional<InputError> CheckActivityFileOf(FileSystem& fs, const Model& model,
                                              std::string_view act) {
  FileChannels files(fs);
  if (auto error = files.OpenForReading(kLogChannel, act)) return error;
  files.ReadLine(kLogChannel);  // the title line
  const std::string header = files.ReadLine(kLogChannel);
  files.CloseAllFiles();
  if (header != ActHeaderLine(model)) {
    return InputError{std::string(act), 2,
                      "the columns are not those of the model as it is now (run it again)"};
  }
  return std::nullopt;
}

bool IsChronicIntake(const Model& model) {
  if (!(model.ChronicIntake > 0)) return false;
  for (int i = 1; i <= model.Ncomp; ++i) {
    if (model.Po[i] != 0) return true;
  }
  return false;
}

}  // namespace zarnel
