/*
 * Finds a model by its listed name (letter case ignored), reads its file, and maps a group name to
 * the activity-file column a run of that model writes. It also tests whether a stored activity
 * file's header still matches the model.
 */
#include "driver/model_reading.h"

#include "driver/commands.h"
#include "driver/input_selection.h"
#include "model/model_input.h"
#include "solver/result_files.h"
#include "text/cp437.h"
#include "text/file_channel.h"
#include "text/text_ops.h"
#include "text/text_reader.h"

namespace zarnel {

// The first name in list order that matches wins; the empty result is what ReadListedModel takes
// as "not listed".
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

Result<ListedModel> ReadListedModel(FileSystem& fs, std::string_view wanted,
                                    std::string_view directory) {
  const std::string listed = ListedName(fs, wanted);
  if (listed.empty()) return InputProblem("", 0, NotListedMessage(wanted, directory));
  // ListedModelFile can still refuse a listed name, when several files share it.
  Result<std::string> file = ListedModelFile(fs, listed);
  if (!file) return file.error();
  const std::string& path = *file;
  Result<Model> read =
      ReadInputFile(fs, path, [&](std::string_view text) { return ReadLegacyModel(text, path); });
  if (!read) return read.error();
  return ListedModel{listed, path, std::make_unique<Model>(std::move(*read))};
}

std::vector<std::string> ListedGroups(const Model& model) {
  std::vector<std::string> groups;
  // SourceList is read from 1 to Nsource, and "Total" comes last: with Nsource 2 the list holds
  // three names and Total is column 3.
  for (int j = 1; j <= model.Nsource; ++j) groups.push_back(WordCase(model.SourceList[j]));
  groups.emplace_back("Total");
  return groups;
}

int ListedGroupColumn(const Model& model, std::string_view group) {
  const std::vector<std::string> groups = ListedGroups(model);
  for (std::size_t k = 0; k < groups.size(); ++k) {
    // The name as the model holds it (code page 437), or as the commands
    // show it (UTF-8), which is how it is typed.
    if (LowerCase(groups[k]) == LowerCase(group) ||
        LowerCase(Cp437ToUtf8(groups[k])) == LowerCase(group)) {
      // Columns count from 1, so the list index is shifted by one; the first matching name
      // returns.
      return static_cast<int>(k) + 1;
    }
  }
  return 0;
}

Status CheckActivityFileOf(FileSystem& fs, const Model& model, std::string_view act) {
  Result<std::string> text = ReadFileText(fs, act);
  if (!text) return text.error();
  TextReader lines(std::move(*text));
  // Only the second line is compared, exactly, with the header a run of the model would write now;
  // the title line is skipped unread.
  lines.ReadLine();  // the title line
  if (lines.ReadLine() != ActHeaderLine(model)) {
    return InputProblem(std::string(act), 2,
                        "the columns are not those of the model as it is now (run it again)");
  }
  return {};
}

bool IsChronicIntake(const Model& model) {
  // Without a positive duration there is no chronic intake, whatever Po holds.
  if (!(model.ChronicIntake > 0)) return false;
  for (int i = 1; i <= model.Ncomp; ++i) {
    // A single nonzero Po among compartments 1 to Ncomp is enough.
    if (model.Po[i] != 0) return true;
  }
  return false;
}

}  // namespace zarnel
