// The source groups (the reported columns and the choices of the post-run
// plot) and what the program shows of a model read: the echo of the model
// file, the source table and the transfer listing, as lines for the console
// screen and the run log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace zarnel {

// The group name of a compartment: the name without a final "_" and one
// character ("lli_c" -> "lli"); the whole name otherwise ("ub_cont").
std::string GroupName(std::string_view name);

// Forms SourceList/Nsource (in order of first appearance) and SourceMembers
// (members ascending).
void BuildSourceGroups(Model& model);

// Lines for the console screen and lines for the run log, each in order.
struct ListingLines {
  std::vector<std::string> screen;
  std::vector<std::string> log;
};

// The echo of a model file read: Thalf and the chronic intake on both, the
// initial conditions in the log, the compartment names on the screen.
ListingLines ModelEcho(const Model& model);

// The source table of the log: each source group and its compartments.
std::vector<std::string> SourceTable(const Model& model);

// One log line per transfer that TransferIndex refers to (by source, then
// destination), and the "Ncomp =" line and the summary on the screen, after
// which the program asks for a key.
ListingLines TransferListing(const Model& model);

}  // namespace zarnel
