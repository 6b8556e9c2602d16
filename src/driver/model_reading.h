// The model alone, for the commands that show a model without running it:
// chosen by name as the model list box would offer it and read by the same
// model input as a run, with the echo going nowhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "model/model.h"
#include "text/file_system.h"

namespace zarnel {

struct ListedModel {
  std::string name;              // ModelName as listed ("CS137_INGESTION")
  std::unique_ptr<Model> model;  // names, Ao, Po, transfers, lists and source groups
};

// Finds `wanted` among the model names of `fs`'s input directory (letter
// case ignored) and reads that model file: names, values, transfer lists and
// source groups. On a problem (no such model, two files listed alike, a
// rejected model file) the result is the one-line message for stderr, naming
// the file and the line.
// `directory` is the working directory as the user gave it, for messages.
std::variant<ListedModel, std::string> ReadListedModel(FileSystem& fs, std::string_view wanted,
                                                       std::string_view directory);

// True when the model describes a chronic intake: a CTOUT duration and an
// input rate Po somewhere. Its activities are then Bq per Bq/d of intake
// rate instead of fractions of an acute intake.
bool IsChronicIntake(const Model& model);

}  // namespace zarnel
