/*
 * Forms the source groups from the compartment names and turns a read model into display lines.
 * BuildSourceGroups gathers compartments whose names agree once a final "_x" is dropped, and
 * SourceTable lists those groups. ModelEcho and TransferListing return screen lines and log lines
 * separately. Of all these functions, only BuildSourceGroups changes the store.
 */
#include "model/model_listing.h"

#include <algorithm>
#include <span>
#include <utility>

#include "model/name_list.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

std::string GroupName(std::string_view name) {
  // Only a "_" second from the end counts: "lli_c" gives "lli", "ub_cont" stays whole, and "_c"
  // gives an empty group name.
  if (name.size() >= 2 && name[name.size() - 2] == '_') name.remove_suffix(2);
  return std::string(name);
}

void BuildSourceGroups(Model& model) {
  // The bound keeps the loop within the 70 member rows.
  const int n = std::min(model.Ncomp, kMaxCompartments);
  model.Nsource = 0;
  // Member counts start from 0, so the member lists stay within their rows.
  for (auto& members : model.SourceMembers) members[0] = 0;
  // Groups 1..70: the entry after them is kept for "Total".
  std::span<std::string> groups(model.SourceList.data(), kMaxCompartments + 1);
  for (int i = 1; i <= n; ++i) {
    std::string group = GroupName(model.NameList[i]);
    // The group is entered on its first appearance, and invect then yields its slot; with "lli_c",
    // "lli_w" and "blood" the groups are lli (members 1 and 2) and blood (member 3).
    addvect(groups, group, model.Nsource);
    int g = invect(groups, group, model.Nsource);
    int& count = model.SourceMembers[g][0];
    model.SourceMembers[g][++count] = i;
  }
}

ListingLines ModelEcho(const Model& model) {
  ListingLines echo;
  std::vector<std::string> intake;
  // DecayConstant is nonzero only after a THALF line, so Thalf is echoed only then.
  if (model.DecayConstant != 0) intake.push_back("Thalf (d) =" + NumberText(model.Thalf) + " ");
  if (model.ChronicIntake != 0) {
    intake.push_back("Chronic Intake (d) =" + NumberText(model.ChronicIntake) + " ");
  }
  echo.screen = intake;
  echo.log = intake;
  echo.log.emplace_back("Initial Conditions:");
  echo.screen.emplace_back("Compartments:");
  echo.log.push_back(RepeatChar(15, " ") + "Ao         Po");

  double total_ao = 0;
  double total_po = 0;
  std::string names;  // six names a line
  for (int i = 1; i <= model.Ncomp; ++i) {
    const double ao = model.Ao[i];
    const double po = model.Po[i];
    // The log lists only compartments with an intake, and the totals add only those.
    if (ao > 0 || po > 0) {
      echo.log.push_back(" " + PadRight(model.NameList[i], 10) + " " +
                         FormatField("##.####^^^^", ao) + " " + FormatField("##.####^^^^", po));
      total_ao = total_ao + ao;
      total_po = total_po + po;
    }
    names += PadRight(model.NameList[i], 10) + "   ";
    // Every sixth name flushes a screen line; the final push adds the remainder, which is empty
    // when Ncomp is a multiple of six.
    if (i % 6 == 0) echo.screen.push_back(std::exchange(names, {}));
  }
  echo.log.push_back("   Total    " + FormatField("##.####^^^^", total_ao) + " " +
                     FormatField("##.####^^^^", total_po));
  echo.screen.push_back(names);
  return echo;
}

std::vector<std::string> SourceTable(const Model& model) {
  std::vector<std::string> table;
  table.push_back(RepeatChar(75, "-"));
  table.emplace_back(" Source      Biokinetic Compartments ");
  for (int g = 1; g <= model.Nsource; ++g) {
    std::string line = PadRight(model.SourceList[g], 9) + " <- ";
    for (int m = 1; m <= model.SourceMembers[g][0]; ++m) {
      line += PadRight(model.NameList[model.SourceMembers[g][m]], 11);
    }
    table.push_back(line);
  }
  table.push_back(RepeatChar(75, "-"));
  return table;
}

ListingLines TransferListing(const Model& model) {
  ListingLines listing;
  const int n = std::min(model.Ncomp, kMaxCompartments);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      // A repeated source and destination pair keeps only its last transfer number, so it is
      // listed once while the summary's Ntran counts every transfer line.
      int t = model.TransferIndex[i][j];
      if (t == 0) continue;
      listing.log.push_back("(" + FormatField("##", i) + ")" + PadRight(model.NameList[i], 10) +
                            " -> " + "(" + FormatField("##", j) + ")" +
                            PadRight(model.NameList[j], 10) +
                            FormatField("##.##^^^^", model.TransferRate[t]));
    }
  }
  listing.screen = {"Ncomp =" + NumberText(model.Ncomp) + " ", "",
                    "System of " + TrimLeft(FormatField("####", model.Ncomp)) +
                        " compartments and " + TrimLeft(FormatField("####", model.Ntran)) +
                        " transfers.",
                    ""};
  return listing;
}

}  // namespace zarnel
