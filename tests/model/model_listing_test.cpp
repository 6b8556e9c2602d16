/*
 * Checks the listing helpers on stores built by hand rather than read from a file. It covers
 * GroupName's rule for turning a compartment name into a group name, BuildSourceGroups together
 * with the source table written from its groups, and TransferListing's log and screen lines. Each
 * store is cleared with ResetModel and filled through Names. Tests then set transfers directly in
 * TransferIndex and TransferRate. Compartment, transfer and group arrays are read from index 1,
 * and SourceMembers keeps its member count at index 0.
 */
#include "model/model_listing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zarnel {
namespace {

// Rule line written above and below the source table.
const std::string kDashes(75, '-');

TEST(ModelListing, GroupNameDropsAnUnderscoreAndOneCharacterAtTheEnd) {
  struct Case {
    std::string name;
    std::string group;
  };
  // The last character is dropped only when an underscore stands just before it. "lli_cont" and
  // "a_" stay whole, "_x" leaves the empty name, and in "st_ " the blank is the dropped character,
  // giving "st".
  const Case cases[] = {
      {"lli_a", "lli"},
      {"lli_cont", "lli_cont"},
      {"ub_cont", "ub_cont"},
      {"a_", "a_"},
      {"_x", ""},
      {"x", "x"},
      {"", ""},
      {"bbe_gel_2", "bbe_gel"},
      {"st_ ", "st"},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupName(c.name), c.group) << '"' << c.name << '"';
}

// A store with the given compartment names.
void Names(Model& model, const std::vector<std::string>& names) {
  // Clearing first keeps entries from earlier use out of the store; names then fill NameList from
  // index 1.
  ResetModel(model);
  model.Ncomp = static_cast<int>(names.size());
  for (int i = 1; i <= model.Ncomp; ++i) model.NameList[i] = names[i - 1];
}

TEST(ModelListing, GroupsCompartmentsAndWritesTheSourceTable) {
  auto store = std::make_unique<Model>();
  Model& m = *store;
  // lli_a and lli_b are compartments 1 and 3 with another between them, so a group must collect
  // members that are not adjacent.
  Names(m, {"lli_a", "ub_cont", "lli_b", "long_name_q", "st", "longer_source_x"});
  BuildSourceGroups(m);

  ASSERT_EQ(m.Nsource, 5);
  const std::vector<std::string> groups = {"lli", "ub_cont", "long_name", "st", "longer_source"};
  const std::vector<std::vector<int>> members = {{1, 3}, {2}, {4}, {5}, {6}};
  for (int g = 1; g <= m.Nsource; ++g) {
    EXPECT_EQ(m.SourceList[g], groups[g - 1]);
    std::vector<int> got(m.SourceMembers[g].begin() + 1,
                         m.SourceMembers[g].begin() + 1 + m.SourceMembers[g][0]);
    EXPECT_EQ(got, members[g - 1]) << g;
  }
  // Short group names are padded before "<- " and members are padded to 11 columns. long_name_q
  // exactly fills its field, and longer_source pushes the arrow right instead of being cut.
  EXPECT_EQ(SourceTable(m), (std::vector<std::string>{
                                kDashes,
                                " Source      Biokinetic Compartments ",
                                "lli       <- lli_a      lli_b      ",
                                "ub_cont   <- ub_cont    ",
                                "long_name <- long_name_q",
                                "st        <- st         ",
                                "longer_source <- longer_source_x",
                                kDashes,
                            }));
}

TEST(ModelListing, EveryCompartmentIsOneMemberOfOneGroup) {
  // 70 compartments in 35 pairs "gNN_a", "gNN_b", the pairs interleaved.
  auto store = std::make_unique<Model>();
  Model& m = *store;
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) {
    // i = 0..34 gives g0_a..g34_a as compartments 1..35, and i = 35..69 gives g0_b..g34_b as
    // 36..70, so group g must hold g and g+35.
    names.push_back("g" + std::to_string(i % 35) + (i < 35 ? "_a" : "_b"));
  }
  Names(m, names);
  BuildSourceGroups(m);
  ASSERT_EQ(m.Nsource, 35);
  int total = 0;
  for (int g = 1; g <= 35; ++g) {
    ASSERT_EQ(m.SourceMembers[g][0], 2);
    EXPECT_EQ(m.SourceMembers[g][1], g);
    EXPECT_EQ(m.SourceMembers[g][2], g + 35);
    total += m.SourceMembers[g][0];
  }
  // Two members per group summing to Ncomp shows that no compartment was left out or counted
  // twice.
  EXPECT_EQ(total, m.Ncomp);
}

TEST(ModelListing, ListsTransfersBySourceThenDestinationWithASummary) {
  auto store = std::make_unique<Model>();
  Model& m = *store;
  Names(m, {"blood", "st", "a_very_long_name", "urine"});
  // Transfers are set directly: five rates, but only four TransferIndex entries.
  m.Ntran = 5;
  const double rates[] = {1.5, 0.25, 3, 2e-5, 12};
  for (int t = 1; t <= 5; ++t) m.TransferRate[t] = rates[t - 1];
  m.TransferIndex[2][1] = 1;
  m.TransferIndex[1][4] = 3;  // transfer 2 was the same pair: no entry refers to it
  m.TransferIndex[1][2] = 4;
  m.TransferIndex[3][3] = 5;
  const ListingLines listing = TransferListing(m);

  // Lines are ordered by donor, then destination number, so blood->st (transfer 4, 2e-5) comes
  // before blood->urine (transfer 3). Names are padded to 10 columns plus a blank, so a longer
  // name shifts the rest of the line. A compartment transferring to itself is listed too.
  EXPECT_EQ(listing.log, (std::vector<std::string>{
                             "( 1)blood      -> ( 2)st         2.00E-05",
                             "( 1)blood      -> ( 4)urine      3.00E+00",
                             "( 2)st         -> ( 1)blood      1.50E+00",
                             "( 3)a_very_long_name -> ( 3)a_very_long_name 1.20E+01",
                         }));
  // The summary counts Ntran, 5, not the four lines listed.
  EXPECT_EQ(listing.screen, (std::vector<std::string>{
                                "Ncomp = 4 ",
                                "",
                                "System of 4 compartments and 5 transfers.",
                                "",
                            }));
}

TEST(ModelListing, TwoDigitCompartmentNumbersFillTheirField) {
  auto store = std::make_unique<Model>();
  Model& m = *store;
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) names.push_back("c" + std::to_string(i));
  Names(m, names);
  m.Ntran = 1;
  m.TransferRate[1] = 0.5;
  m.TransferIndex[12][9] = 1;
  const ListingLines listing = TransferListing(m);
  // A two-digit number fills the parentheses with no leading blank, while 9 gets one.
  EXPECT_EQ(listing.log, (std::vector<std::string>{"(12)c12        -> ( 9)c9         5.00E-01"}));
  EXPECT_EQ(listing.screen[2], "System of 12 compartments and 1 transfers.");
}

}  // namespace
}  // namespace zarnel
