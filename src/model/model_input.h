// A run's input in the model store: the time files, the model file, the
// transfer lists and the source groups. Each reader takes the text of its
// file and returns what it read or the error (file, line, what is wrong);
// the echo and the listing are lines the caller shows (model_listing.h).
#pragma once

#include <string_view>

#include "model/model.h"
#include "model/model_file.h"
#include "model/model_listing.h"
#include "model/name_list.h"
#include "model/time_files.h"
#include "model/transfer_lists.h"
#include "text/result.h"

namespace zarnel {

// The model file's text read by ReadModelFile, with its transfer lists and
// source groups built: everything of the store but the time files.
Result<Model> ReadLegacyModel(std::string_view text, std::string_view file);

}  // namespace zarnel
