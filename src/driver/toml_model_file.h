// A TOML model file read for a command: the model, with the reader's
// warnings said on stderr.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "model/chain_model.h"

namespace zarnel {

// Reads and checks the model at the host path `path`. Each warning goes to
// `err` as "zarnel: warning: FILE, line N: ..." and sets `warned`; on an
// error, nothing comes back and `err` has said why in one line.
std::optional<ChainModel> ReadTomlModelFile(const std::string& path, std::ostream& err,
                                            bool& warned);

}  // namespace zarnel
