// The model input in the order the driver runs it, on one small model: the
// store it leaves for the solver, and its echo, source table and listing.
#include "model/model_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::Crlf;

// Two contents compartments of one group, a repeated pair (lli_a->lli_b,
// the later rate counts) and two excretion destinations.
constexpr const char* kGutModel =
    "Gut model for the input test\n"
    "THALF 2.5\n"
    "COM\n"
    "Lli_a 1\n"
    "Lli_b\n"
    "St 0.5 0.1\n"
    "END L\n"
    "from->to rate\n"
    "st->lli_a 6\n"
    "lli_a->lli_b 1.8\n"
    "lli_b->feces 1.8\n"
    "st->urine 0.2\n"
    "lli_a->lli_b 2\n"
    "EOF\n";

// If reading fails, the test stops at once and prints the reader's error text; every later check
// reads the store through m.
TEST(ModelInput, ReadsListsAndGroupsASmallModel) {
  Result<Model> read = ReadLegacyModel(Crlf(kGutModel), "input\\gut.inp");
  ASSERT_TRUE(read) << read.error().Text();
  const Model& m = *read;

  // The store.
  ASSERT_EQ(m.Ncomp, 5);
  // Compartment numbers follow first appearance: the three listed compartments come first,
  // lowercased and in list order, then feces (4) and urine (5) as the transfer lines first name
  // them.
  const std::vector<std::string> names = {"lli_a", "lli_b", "st", "feces", "urine"};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(m.NameList[i], names[i - 1]);
  // The repeated lli_a->lli_b line still takes a transfer number, so five lines give Ntran 5.
  // TransferIndex[1][2] then points at transfer 5, the later line, which is why the listing below
  // shows 2.00E+00.
  EXPECT_EQ(m.Ntran, 5);
  EXPECT_EQ(m.TransferIndex[1][2], 5);
  EXPECT_EQ(m.TransferRate[2], 1.8);  // the earlier line keeps its rate
  // OutflowTotal counts distinct donor-destination pairs: st->lli_a, lli_a->lli_b, lli_b->feces
  // and st->urine give 4.
  EXPECT_EQ(m.OutflowTotal, 4);
  // Outflows hold transfer numbers: lli_a leaves only by transfer 5, and st by 1 and 4 in
  // ascending order. Inflows hold donor compartment numbers, so feces receives from compartment 2.
  // Both lists start at index 1, with their lengths in OutflowCount and InflowCount.
  const std::vector<std::vector<int>> outflows = {{5}, {3}, {1, 4}, {}, {}};
  const std::vector<std::vector<int>> inflows = {{3}, {1}, {}, {2}, {3}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(std::vector<int>(m.OutflowTransfer[i].begin() + 1,
                               m.OutflowTransfer[i].begin() + 1 + m.OutflowCount[i]),
              outflows[i - 1])
        << i;
    EXPECT_EQ(std::vector<int>(m.InflowDonor[i].begin() + 1,
                               m.InflowDonor[i].begin() + 1 + m.InflowCount[i]),
              inflows[i - 1])
        << i;
  }
  // Groups come in order of their first member. lli_a and lli_b share the group lli because the
  // trailing "_a" and "_b" are dropped, and each other name is its own group.
  ASSERT_EQ(m.Nsource, 4);
  const std::vector<std::string> groups = {"lli", "st", "feces", "urine"};
  const std::vector<std::vector<int>> members = {{1, 2}, {3}, {4}, {5}};
  for (int g = 1; g <= 4; ++g) {
    EXPECT_EQ(m.SourceList[g], groups[g - 1]);
    EXPECT_EQ(std::vector<int>(m.SourceMembers[g].begin() + 1,
                               m.SourceMembers[g].begin() + 1 + m.SourceMembers[g][0]),
              members[g - 1])
        << g;
  }

  // The log is assembled as echo, source table, then transfer listing; the screen gets the echo
  // followed by the listing's summary.
  const std::string dashes(75, '-');
  const ListingLines echo = ModelEcho(m);
  const ListingLines listing = TransferListing(m);
  std::vector<std::string> log = echo.log;
  for (const std::string& line : SourceTable(m)) log.push_back(line);
  for (const std::string& line : listing.log) log.push_back(line);
  std::vector<std::string> screen = echo.screen;
  for (const std::string& line : listing.screen) screen.push_back(line);
  // Initial conditions list only compartments that have values, so lli_b, with no numbers on its
  // line, is absent. Total sums Ao 1 + 0.5 = 1.5 and Po 0.1. Transfers are sorted by donor, then
  // destination number, not by line order.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Thalf (d) = 2.5 ",
                     "Initial Conditions:",
                     "               Ao         Po",
                     " lli_a       1.0000E+00  0.0000E+00",
                     " st          5.0000E-01  1.0000E-01",
                     "   Total     1.5000E+00  1.0000E-01",
                     dashes,
                     " Source      Biokinetic Compartments ",
                     "lli       <- lli_a      lli_b      ",
                     "st        <- st         ",
                     "feces     <- feces      ",
                     "urine     <- urine      ",
                     dashes,
                     "( 1)lli_a      -> ( 2)lli_b      2.00E+00",
                     "( 2)lli_b      -> ( 4)feces      1.80E+00",
                     "( 3)st         -> ( 1)lli_a      6.00E+00",
                     "( 3)st         -> ( 5)urine      2.00E-01",
                 }));
  // Each name on the screen fills 13 columns. The summary counts Ntran, 5, though only four pairs
  // are listed.
  EXPECT_EQ(screen, (std::vector<std::string>{
                        "Thalf (d) = 2.5 ",
                        "Compartments:",
                        "lli_a        lli_b        st           feces        urine        ",
                        "Ncomp = 5 ",
                        "",
                        "System of 5 compartments and 5 transfers.",
                        "",
                    }));
}

}  // namespace
}  // namespace zarnel
