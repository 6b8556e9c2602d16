#include "model/model_listing.h"

#include <algorithm>
#include <span>

#include "model/name_list.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

std::string GroupName(std::string_view name) {
  if (name.size() >= 2 && name[name.size() - 2] == '_') name.remove_suffix(2);
  return std::string(name);
}

void BuildSourceGroups(Model& model, InputIo& io) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  model.Nsource = 0;
  // Member counts start from 0, so the member lists stay within their rows.
  for (auto& members : model.SourceMembers) members[0] = 0;
  // Groups 1..70: the entry after them is kept for "Total".
  std::span<std::string> groups(model.SourceList.data(), kMaxCompartments + 1);
  for (int i = 1; i <= n; ++i) {
    std::string group = GroupName(model.NameList[i]);
    addvect(groups, group, model.Nsource);
    int g = invect(io.screen, groups, group, model.Nsource);
    int& count = model.SourceMembers[g][0];
    model.SourceMembers[g][++count] = i;
  }

  LogLine(io, RepeatChar(75, "-"));
  LogLine(io, " Source      Biokinetic Compartments ");
  for (int g = 1; g <= model.Nsource; ++g) {
    std::string line = PadRight(model.SourceList[g], 9) + " <- ";
    for (int m = 1; m <= model.SourceMembers[g][0]; ++m) {
      line += PadRight(model.NameList[model.SourceMembers[g][m]], 11);
    }
    LogLine(io, line);
  }
  LogLine(io, RepeatChar(75, "-"));
}

void ListTransfers(const Model& model, InputIo& io) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  io.screen.ScreenText("Ncomp =");
  io.screen.ScreenNumber(model.Ncomp);
  io.screen.ScreenLineEnd();
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      int t = model.TransferIndex[i][j];
      if (t == 0) continue;
      LogLine(io, "(" + FormatField("##", i) + ")" + PadRight(model.NameList[i], 10) + " -> " +
                      "(" + FormatField("##", j) + ")" + PadRight(model.NameList[j], 10) +
                      FormatField("##.##^^^^", model.TransferRate[t]));
    }
  }
  io.screen.ScreenLineEnd();
  io.screen.PrintLine("System of " + TrimLeft(FormatField("####", model.Ncomp)) +
                      " compartments and " + TrimLeft(FormatField("####", model.Ntran)) +
                      " transfers.");
  io.screen.ScreenLineEnd();
  io.screen.PrintLine("Press any key to continue.");
  io.screen.WaitKey();
}

}  // namespace zarnel
