/*
 * Checks addvect and invect on a small one-based name array. addvect enters a name only when no
 * equal entry exists among the counted ones, and invect returns the first matching position or 0.
 * Names compare exactly, so letter case and trailing blanks make different names, and the empty
 * name counts as a name. A full list rejects only new names.
 */
#include "model/name_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zarnel {
namespace {

// A list of capacity 4 (entries 1..4) holding `names`.
struct SmallList {
  // Names go to entries 1, 2, and so on as count rises; entry 0 is never used.
  explicit SmallList(std::vector<std::string> names) {
    for (const std::string& name : names) entries[++count] = name;
  }
  std::array<std::string, 5> entries{"", "", "", "", ""};
  int count = 0;
};

TEST(NameList, AddvectEntersNewNamesInOrderAndKeepsPresentOnes) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string name;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"into an empty list", {}, "lli_a", {"lli_a"}},
      {"a new name goes last", {"st", "si"}, "ulc", {"st", "si", "ulc"}},
      {"a present name changes nothing", {"st", "si"}, "st", {"st", "si"}},
      {"letter case makes a different name", {"st"}, "ST", {"st", "ST"}},
      {"a trailing blank makes a different name", {"st"}, "st ", {"st", "st "}},
      {"the empty name is a name", {"st"}, "", {"st", ""}},
      {"the empty name only once", {"", "st"}, "", {"", "st"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallList list(c.before);
    // addvect reports success both when it adds a name and when the name is already present; count
    // rises only in the first case.
    EXPECT_TRUE(addvect(list.entries, c.name, list.count));
    ASSERT_EQ(list.count, static_cast<int>(c.after.size()));
    for (int i = 1; i <= list.count; ++i) EXPECT_EQ(list.entries[i], c.after[i - 1]) << i;
  }
}

TEST(NameList, AddvectOnAFullListStoresNothing) {
  SmallList list({"a", "b", "c", "d"});
  std::array<std::string, 5> before = list.entries;
  // A present name succeeds even on a full list, since nothing needs storing. A new name returns
  // false and leaves count and every entry unchanged.
  EXPECT_TRUE(addvect(list.entries, "c", list.count));  // present: nothing to store
  EXPECT_FALSE(addvect(list.entries, "e", list.count));
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.entries, before);
}

TEST(NameList, InvectFindsTheFirstEqualEntryOnly) {
  struct Case {
    const char* what;
    std::string name;
    int position;
  };
  SmallList list({"st", "lli_a", "st", "b "});
  // The list repeats st at positions 1 and 3, so "st" must give 1. "b " at 4 is found only with
  // its trailing blank.
  const Case cases[] = {
      {"first entry", "st", 1},
      {"a repeated name gives the lower position", "st", 1},
      {"later entry", "lli_a", 2},
      {"letter case differs", "LLI_A", 0},
      {"entry has a trailing blank", "b", 0},
      {"with the trailing blank", "b ", 4},
      {"a prefix of an entry", "lli", 0},
      {"absent", "urine", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(invect(list.entries, c.name, list.count), c.position);
  }
}

TEST(NameList, InvectSearchesOnlyTheCountedEntries) {
  SmallList list({"a", "b", "c"});
  // With count 2 the search stops before entry 3, so "c" is not found even though it is stored
  // there.
  EXPECT_EQ(invect(list.entries, "c", 2), 0);
  EXPECT_EQ(invect(list.entries, "c", 3), 3);
}

TEST(NameList, InvectOnAnEmptyListFindsNothing) {
  SmallList list({});
  EXPECT_EQ(invect(list.entries, "", 0), 0);
  // The test fixes the message text alongside the empty-list result of 0.
  EXPECT_EQ(kEmptyListMessage, "Error in invect, no elements in array");
}

}  // namespace
}  // namespace zarnel
