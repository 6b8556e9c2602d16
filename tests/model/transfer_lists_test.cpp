#include "model/transfer_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zarnel {
namespace {

// A store of `n` compartments "c1".."cN" without transfers.
void Compartments(Model& model, int n) {
  ResetModel(model);
  model.Ncomp = n;
  for (int i = 1; i <= n; ++i) model.NameList[i] = "c" + std::to_string(i);
}

void Transfer(Model& model, int from, int to) { model.TransferIndex[from][to] = ++model.Ntran; }

std::vector<int> Outflows(const Model& m, int i) {
  return {m.OutflowTransfer[i].begin() + 1, m.OutflowTransfer[i].begin() + 1 + m.OutflowCount[i]};
}
std::vector<int> Inflows(const Model& m, int i) {
  return {m.InflowDonor[i].begin() + 1, m.InflowDonor[i].begin() + 1 + m.InflowCount[i]};
}

TEST(TransferLists, ListsOutflowsByDestinationAndDonorsAscending) {
  auto store = std::make_unique<Model>();
  Model& m = *store;
  Compartments(m, 4);
  Transfer(m, 3, 1);  // 1
  Transfer(m, 1, 4);  // 2
  Transfer(m, 1, 2);  // 3
  Transfer(m, 2, 2);  // 4: to itself
  Transfer(m, 4, 2);  // 5
  BuildTransferLists(m);

  EXPECT_EQ(Outflows(m, 1), (std::vector<int>{3, 2}));  // to c2, then to c4
  EXPECT_EQ(Outflows(m, 2), (std::vector<int>{4}));
  EXPECT_EQ(Outflows(m, 3), (std::vector<int>{1}));
  EXPECT_EQ(Outflows(m, 4), (std::vector<int>{5}));
  EXPECT_EQ(Inflows(m, 1), (std::vector<int>{3}));
  EXPECT_EQ(Inflows(m, 2), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Inflows(m, 3), (std::vector<int>{}));
  EXPECT_EQ(Inflows(m, 4), (std::vector<int>{1}));
  EXPECT_EQ(m.OutflowTotal, 5);
}

TEST(TransferLists, HoldsExactlySixtyOutflowsAndInflows) {
  auto store = std::make_unique<Model>();
  Model& m = *store;
  Compartments(m, 61);
  for (int k = 2; k <= 61; ++k) Transfer(m, 1, k);
  for (int k = 2; k <= 61; ++k) Transfer(m, k, 1);
  BuildTransferLists(m);
  EXPECT_EQ(m.OutflowCount[1], 60);
  EXPECT_EQ(m.InflowCount[1], 60);
  EXPECT_EQ(m.OutflowTransfer[1][60], 60);
  EXPECT_EQ(m.InflowDonor[1][60], 61);
  EXPECT_EQ(m.OutflowTotal, 120);
}

TEST(TransferLists, AStoreBeyondTheReadersLimitsKeepsSixtyInEachList) {
  // The model file reader refuses a 61st transfer out of or into one
  // compartment; a store built by hand keeps the lists within their rows.
  auto store = std::make_unique<Model>();
  Model& m = *store;
  Compartments(m, 63);
  for (int k = 2; k <= 62; ++k) Transfer(m, 1, k);
  for (int k = 2; k <= 62; ++k) Transfer(m, k, 63);
  BuildTransferLists(m);

  EXPECT_EQ(m.OutflowCount[1], 60);
  EXPECT_EQ(m.OutflowTransfer[1][60], 60);
  EXPECT_EQ(m.OutflowTransfer[2][0], 0);  // the row after stays untouched
  EXPECT_EQ(m.InflowCount[62], 1);        // the dropped transfer still shows as an inflow
  EXPECT_EQ(m.InflowCount[63], 60);
  EXPECT_EQ(m.InflowDonor[63][60], 61);
  EXPECT_EQ(m.OutflowTotal, 60 + 61);
}

}  // namespace
}  // namespace zarnel
