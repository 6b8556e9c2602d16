// The source groups (the reported columns and the choices of the post-run
// plot) and the listing of the model in the run log and on the screen.
#pragma once

#include <string>
#include <string_view>

#include "model/input_io.h"
#include "model/model.h"

namespace zarnel {

// The group name of a compartment: the name without a final "_" and one
// character ("lli_c" -> "lli"); the whole name otherwise ("ub_cont").
std::string GroupName(std::string_view name);

// Forms SourceList/Nsource (in order of first appearance) and SourceMembers
// (members ascending), and writes the source table to the log.
void BuildSourceGroups(Model& model, InputIo& io);

// One log line per transfer that TransferIndex refers to (by source, then
// destination), the "Ncomp =" line and the summary on the screen, and a
// key wait.
void ListTransfers(const Model& model, InputIo& io);

}  // namespace zarnel
