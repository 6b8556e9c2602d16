#include "model/transfer_lists.h"

#include <algorithm>
#include <string>

namespace zarnel {

namespace {

constexpr const char* kFatal = "Fatal error, please check biokinetic files.";

void ReportTooManyOutflows(InputIo& io, const std::string& name) {
  const std::string prefix = "The number of outflows from ";
  LogLine(io, prefix + name + "exceeds mtran!");
  LogLine(io, kFatal);
  io.screen.ScreenText(prefix);
  io.screen.ScreenNextZone();
  io.screen.PrintLine(name + "exceeds mtran!");
  io.screen.PrintLine(kFatal);
  io.screen.WaitKey();
}

void ReportTooManyInflows(InputIo& io, const std::string& name) {
  const std::string first = "The number of inflows into " + name + " exceeds mtran!";
  LogLine(io, first);
  LogLine(io, kFatal);
  io.screen.PrintLine(first);
  io.screen.PrintLine(kFatal);
}

}  // namespace

void BuildTransferLists(Model& model, InputIo& io) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  model.OutflowTotal = 0;
  for (int i = 1; i <= n; ++i) {
    int j = 0;
    for (int k = 1; k <= n; ++k) {
      if (model.TransferIndex[i][k] == 0) continue;
      if (j == mtran) {
        ReportTooManyOutflows(io, model.NameList[i]);
        break;
      }
      model.OutflowTransfer[i][++j] = model.TransferIndex[i][k];
    }
    model.OutflowCount[i] = j;
    model.OutflowTotal += j;
  }
  for (int i = 1; i <= n; ++i) {
    int j = 0;
    for (int k = 1; k <= n; ++k) {
      if (model.TransferIndex[k][i] == 0) continue;
      if (j == mtran) {
        ReportTooManyInflows(io, model.NameList[i]);
        break;
      }
      model.InflowDonor[i][++j] = k;
    }
    model.InflowCount[i] = j;
  }
}

}  // namespace zarnel
