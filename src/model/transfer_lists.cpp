/*
 * Turns the 1-based TransferIndex table into lists: row i gives the transfer numbers out of
 * compartment i, and column i gives its donors.
 */
#include "model/transfer_lists.h"

#include <algorithm>

namespace zarnel {

void BuildTransferLists(Model& model) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  model.OutflowTotal = 0;
  for (int i = 1; i <= n; ++i) {
    int j = 0;
    // j is pre-incremented, so list entries start at index 1, and each list takes at most mtran
    // entries.
    for (int k = 1; k <= n && j < mtran; ++k) {
      if (model.TransferIndex[i][k] != 0) model.OutflowTransfer[i][++j] = model.TransferIndex[i][k];
    }
    model.OutflowCount[i] = j;
    model.OutflowTotal += j;
  }
  for (int i = 1; i <= n; ++i) {
    int j = 0;
    for (int k = 1; k <= n && j < mtran; ++k) {
      if (model.TransferIndex[k][i] != 0) model.InflowDonor[i][++j] = k;
    }
    model.InflowCount[i] = j;
  }
}

}  // namespace zarnel
