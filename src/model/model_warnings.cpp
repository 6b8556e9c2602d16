/*
 * Collects warnings about a model that the program accepts but that may hold a mistake.
 * ModelWarnings reads the compartment names, the transfer index, the input rates Po, CTOUT and the
 * source groups, and returns one sentence per finding. Compartment findings come first, in
 * compartment order, then the Po finding, then group findings in group order.
 */
#include "model/model_warnings.h"

#include "model/model_listing.h"

namespace zarnel {

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::vector<std::string> ModelWarnings(const Model& model) {
  std::vector<std::string> warnings;
  const int n = model.Ncomp;
  for (int i = 1; i <= n; ++i) {
    const std::string& name = model.NameList[i];
    bool receives = false;
    bool passes_on = false;
    for (int j = 1; j <= n; ++j) {
      // TransferIndex[j][i] nonzero means a transfer from j into i, so this row-and-column scan
      // checks both directions in one pass over j.
      receives = receives || model.TransferIndex[j][i] != 0;
      passes_on = passes_on || model.TransferIndex[i][j] != 0;
    }
    if (receives && !passes_on && !IsExcretionName(name)) {
      warnings.push_back("compartment " + Quoted(name) +
                         " receives activity but passes nothing on: it keeps what it gets but "
                         "for decay (excretion compartments are named excreta, feces or urine)");
    }
    if (IsExcretionName(name) && passes_on) {
      warnings.push_back("activity leaves the excretion compartment " + Quoted(name) +
                         ", which counts what was excreted");
    }
  }
  bool any_input = false;
  // Any single nonzero Po counts. ChronicIntake of 0 stands for a model read without a CTOUT line.
  for (int i = 1; i <= n; ++i) any_input = any_input || model.Po[i] != 0;
  if (any_input && model.ChronicIntake == 0) {
    warnings.push_back(
        "input rates Po are given but there is no CTOUT line: they never act (CTOUT gives the "
        "days of the chronic intake)");
  }
  for (int g = 1; g <= model.Nsource; ++g) {
    const auto& members = model.SourceMembers[g];
    const std::string& group = model.SourceList[g];
    // SourceMembers[g][0] holds the member count and members 1..count follow. A group of one
    // member joins nothing, so it gets no warning.
    if (members[0] > 1) {
      int plain = 0;
      std::string others;
      for (int m = 1; m <= members[0]; ++m) {
        const std::string& name = model.NameList[members[m]];
        // Only an exact name match counts as plain. If no member has the group's own name, the
        // group gets no warning here.
        if (name == group) {
          ++plain;
        } else {
          others += (others.empty() ? "" : ", ") + Quoted(name);
        }
      }
      if (plain > 1) {
        warnings.push_back("two compartments are named " + Quoted(group) +
                           ": an excretion compartment named as the source of a transfer is a "
                           "compartment of its own, apart from the excretion destination");
      } else if (plain == 1) {
        warnings.push_back("the group " + Quoted(group) + " joins compartment " + Quoted(group) +
                           " with " + others +
                           " (names that differ only by a final _ and one character report as "
                           "one group); rename them if they are unrelated");
      }
    }
    // kColumnNameWidth is 10, so an 11-character group name warns.
    if (static_cast<int>(group.size()) > kColumnNameWidth) {
      warnings.push_back("the group name " + Quoted(group) + " is longer than " +
                         std::to_string(kColumnNameWidth) +
                         " characters: it shifts the column headings of the result files");
    }
  }
  return warnings;
}

}  // namespace zarnel
