#include "model/transfer_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"

namespace zarnel {
namespace {

using testing::InputFixture;
using testing::LogLines;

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
  InputFixture f;
  Model& m = *f.model;
  Compartments(m, 4);
  Transfer(m, 3, 1);  // 1
  Transfer(m, 1, 4);  // 2
  Transfer(m, 1, 2);  // 3
  Transfer(m, 2, 2);  // 4: to itself
  Transfer(m, 4, 2);  // 5
  BuildTransferLists(m, f.io);

  EXPECT_EQ(Outflows(m, 1), (std::vector<int>{3, 2}));  // to c2, then to c4
  EXPECT_EQ(Outflows(m, 2), (std::vector<int>{4}));
  EXPECT_EQ(Outflows(m, 3), (std::vector<int>{1}));
  EXPECT_EQ(Outflows(m, 4), (std::vector<int>{5}));
  EXPECT_EQ(Inflows(m, 1), (std::vector<int>{3}));
  EXPECT_EQ(Inflows(m, 2), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Inflows(m, 3), (std::vector<int>{}));
  EXPECT_EQ(Inflows(m, 4), (std::vector<int>{1}));
  EXPECT_EQ(m.OutflowTotal, 5);
  EXPECT_EQ(f.Log(), "");
  EXPECT_TRUE(f.ScreenOutput().empty());
}

TEST(TransferLists, ExactlySixtyOutflowsAndInflowsNeedNoMessage) {
  InputFixture f;
  Model& m = *f.model;
  Compartments(m, 61);
  for (int k = 2; k <= 61; ++k) Transfer(m, 1, k);
  for (int k = 2; k <= 61; ++k) Transfer(m, k, 1);
  BuildTransferLists(m, f.io);
  EXPECT_EQ(m.OutflowCount[1], 60);
  EXPECT_EQ(m.InflowCount[1], 60);
  EXPECT_EQ(m.OutflowTransfer[1][60], 60);
  EXPECT_EQ(m.InflowDonor[1][60], 61);
  EXPECT_EQ(m.OutflowTotal, 120);
  EXPECT_EQ(f.Log(), "");
  EXPECT_TRUE(f.ScreenOutput().empty());
}

TEST(TransferLists, SixtyOneOutflowsKeepSixtyAndWaitForAKey) {
  InputFixture f;
  Model& m = *f.model;
  Compartments(m, 62);
  m.NameList[1] = "blood";
  for (int k = 2; k <= 62; ++k) Transfer(m, 1, k);
  BuildTransferLists(m, f.io);

  EXPECT_EQ(m.OutflowCount[1], 60);
  EXPECT_EQ(m.OutflowTransfer[1][60], 60);
  EXPECT_EQ(m.OutflowTransfer[2][0], 0);  // the row after stays untouched
  EXPECT_EQ(m.OutflowTotal, 60);
  EXPECT_EQ(m.InflowCount[62], 1);  // the dropped transfer still feeds c62
  EXPECT_EQ(f.Log(), LogLines({"The number of outflows from bloodexceeds mtran!",
                               "Fatal error, please check biokinetic files."}));
  // The 28-character prefix is followed by blanks to the next print zone (column 43).
  EXPECT_EQ(f.ScreenOutput(), (std::vector<std::string>{
                                  "The number of outflows from               bloodexceeds mtran!",
                                  "Fatal error, please check biokinetic files.", "<key>"}));
  EXPECT_EQ(f.screen.RowText(1).substr(0, 61),
            "The number of outflows from               bloodexceeds mtran!");
  EXPECT_EQ(f.screen.KeyWaits(), 1);
}

TEST(TransferLists, SixtyOneInflowsKeepSixtyWithoutAPause) {
  InputFixture f;
  Model& m = *f.model;
  Compartments(m, 62);
  m.NameList[1] = "blood";
  for (int k = 2; k <= 62; ++k) Transfer(m, k, 1);
  BuildTransferLists(m, f.io);

  EXPECT_EQ(m.InflowCount[1], 60);
  EXPECT_EQ(m.InflowDonor[1][60], 61);
  EXPECT_EQ(m.InflowDonor[2][0], 0);
  EXPECT_EQ(m.OutflowTotal, 61);
  const std::vector<std::string> message = {"The number of inflows into blood exceeds mtran!",
                                            "Fatal error, please check biokinetic files."};
  EXPECT_EQ(f.Log(), LogLines(message));
  EXPECT_EQ(f.ScreenOutput(), message);
  EXPECT_EQ(f.screen.KeyWaits(), 0);
}

}  // namespace
}  // namespace zarnel
