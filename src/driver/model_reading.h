// The model alone, for the commands that show a model without running it:
// chosen by name as the model list box would offer it and read by the same
// model input as a run, with the echo going nowhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "text/file_channel.h"
#include "text/file_system.h"
#include "text/result.h"

namespace zarnel {

// The text of the file `path` (a program path of `fs`) read by `reader`, a
// function of the text that returns a Result: what it read, or why the file
// could not be opened or was rejected.
template <typename Reader>
auto ReadInputFile(const FileSystem& fs, std::string_view path, Reader reader)
    -> decltype(reader(std::string_view())) {
  Result<std::string> text = ReadFileText(fs, path);
  if (!text) return text.error();
  return reader(*text);
}

// The name that the model list shows for `wanted` (letter case ignored), or
// "" when it lists none.
std::string ListedName(FileSystem& fs, std::string_view wanted);

// The message for a model `wanted` that the input directory of `directory`
// (as the user gave it) does not list.
std::string NotListedMessage(std::string_view wanted, std::string_view directory);

struct ListedModel {
  std::string name;              // ModelName as listed ("CS137_INGESTION")
  std::string file;              // the model file's program path ("input\\cs137.inp")
  std::unique_ptr<Model> model;  // names, Ao, Po, transfers, lists and source groups
};

// Finds `wanted` among the model names of `fs`'s input directory (letter
// case ignored) and reads that model file: names, values, transfer lists and
// source groups; not the time files. The error names the file and the line
// of a problem (two files listed alike, a rejected model file), or says that
// there is no such model in `directory` (the working directory as the user
// gave it).
Result<ListedModel> ReadListedModel(FileSystem& fs, std::string_view wanted,
                                    std::string_view directory);

// The groups of `model` (read as ReadListedModel reads it) as a run lists
// them after the solver: the source groups in word case, then "Total".
std::vector<std::string> ListedGroups(const Model& model);

// The column of the group `group` (any letter case; its code-page-437 bytes
// or their UTF-8 text, as the commands show it) in the activity file that
// a run of `model` writes: k counts the group columns from 1 in the model's
// own order of source groups, "Total" being the last. 0 when the model has
// no such group. The first of two equal names counts, as in the run's list.
int ListedGroupColumn(const Model& model, std::string_view group);

// Whether the activity file `act` (a program path) was written by a run of
// `model` as it is now: its column-header line must be the one such a run
// writes, or its columns would belong to other groups. The error names the
// file and what is wrong (it cannot be read, or another model wrote it).
Status CheckActivityFileOf(FileSystem& fs, const Model& model, std::string_view act);

// True when the model describes a chronic intake: a CTOUT duration and an
// input rate Po somewhere. Its activities are then Bq per Bq/d of intake
// rate instead of fractions of an acute intake.
bool IsChronicIntake(const Model& model);

}  // namespace zarnel
