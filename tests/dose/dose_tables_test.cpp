/*
 * Tests the readers of the four CSV tables used for dose: S-coefficients, e(50) coefficients, a
 * map from compartments to source regions, and tissue weights. The first test reads one valid text
 * of each kind and checks the recorded file name, the line numbers of the rows and the parsed
 * values. The second test feeds each reader broken texts and compares the exact refusal message.
 * Each message names the file and, for every case except the empty file, the line on which the
 * problem lies.
 */
#include "dose/dose_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zarnel {
namespace {

TEST(DoseTables, ReadEachKindWithItsLinesAndExtraColumns) {
  auto s = ReadSCoefficientTable(
      "# made-up numbers\n"
      "note,nuclide,source,target,sv_per_transformation\n"
      "first,H-3,Soft tissue,Soft tissue,1.4e-17\n"
      "\n"
      "\"a, b\",H-3,Body,\"Lung, alveolar\",+0\n",
      "s.csv");
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->file, "s.csv");
  ASSERT_EQ(s->rows.size(), 2u);
  EXPECT_EQ(s->rows[0].line, 3);
  EXPECT_EQ(s->rows[0].source, "Soft tissue");
  EXPECT_EQ(s->rows[0].sv_per_transformation, 1.4e-17);
  EXPECT_EQ(s->rows[1].line, 5);
  EXPECT_EQ(s->rows[1].target, "Lung, alveolar");
  EXPECT_EQ(s->rows[1].sv_per_transformation, 0);

  // Columns are matched by name, and an upper-case exponent such as 1.8E-11 is read like a
  // lower-case one.
  auto e50 = ReadE50Table("nuclide,intake_route,sv_per_bq\nH-3,ingestion,1.8E-11\n", "e.csv");
  ASSERT_TRUE(e50) << e50.error().Text();
  EXPECT_EQ(e50->rows[0].route, "ingestion");
  EXPECT_EQ(e50->rows[0].sv_per_bq, 1.8e-11);

  auto map = ReadRegionMap("nuclide,compartment,source\n*,Blood,Body\nH-3,Blood,Blood\n", "r.csv");
  ASSERT_TRUE(map) << map.error().Text();
  EXPECT_EQ(map->rows[0].nuclide, kEveryNuclide);
  EXPECT_EQ(map->rows[1].line, 3);

  auto w = ReadTissueWeights("target,weight\nA,0.25\nB,0.75\n", "w.csv");
  ASSERT_TRUE(w) << w.error().Text();
  EXPECT_EQ(w->rows[1].target, "B");
  EXPECT_EQ(w->rows[1].weight, 0.75);
}

// Every refusal names the file, the line and the column.
TEST(DoseTables, RefuseNamingFileLineAndColumn) {
  using Reader = std::function<std::string(const std::string&)>;
  // The lambda is generic because each reader returns a different result type. A text that should
  // fail but is accepted gives "accepted", which shows up as a mismatch in the comparison.
  auto error_of = [](auto result) {
    return result ? std::string("accepted") : result.error().Text();
  };
  // Each Reader binds one reader to its file name, so the cases below only point at the reader
  // they need.
  const Reader s = [&](const std::string& text) {
    return error_of(ReadSCoefficientTable(text, "s.csv"));
  };
  const Reader e50 = [&](const std::string& text) { return error_of(ReadE50Table(text, "e.csv")); };
  const Reader map = [&](const std::string& text) {
    return error_of(ReadRegionMap(text, "r.csv"));
  };
  const Reader w = [&](const std::string& text) {
    return error_of(ReadTissueWeights(text, "w.csv"));
  };
  const std::string s_head = "nuclide,source,target,sv_per_transformation\n";
  struct Case {
    const char* name;
    const Reader* reader;
    std::string text;
    // This is the whole expected message. Values that parse but break a rule appear unquoted
    // (-1e-15, 1.5), while text that does not parse appears in quotes. A repeated key is reported
    // on its later line and names the line where it first appeared.
    const char* error;
  } cases[] = {
      {"a column missing", &s, "# c\nnuclide,source,sv_per_transformation\nX,A,1\n",
       "s.csv, line 2: the header has no column \"target\" (the columns are "
       "nuclide,source,target,sv_per_transformation)"},
      {"a column misspelt", &e50, "nuclide,route,sv_per_bq\nX,ingestion,1\n",
       "e.csv, line 1: the header has no column \"intake_route\" (the columns are "
       "nuclide,intake_route,sv_per_bq)"},
      {"no records", &w, "target,weight\n# nothing yet\n",
       "w.csv, line 1: a header and no records"},
      {"empty file", &w, "", "w.csv: no header row"},
      {"malformed CSV", &s, s_head + "X,A,T\n", "s.csv, line 2: 3 fields where the header has 4"},
      {"negative coefficient", &s, s_head + "X,A,T,1e-15\nX,A,U,-1e-15\n",
       "s.csv, line 3: sv_per_transformation: -1e-15 is negative"},
      {"not a number", &s, s_head + "X,A,T,1e-15x\n",
       "s.csv, line 2: sv_per_transformation: \"1e-15x\" is not a number"},
      {"a decimal comma", &e50, "nuclide,intake_route,sv_per_bq\nX,ingestion,\"1,8e-11\"\n",
       "e.csv, line 2: sv_per_bq: \"1,8e-11\" is not a number"},
      {"an empty number", &e50, "nuclide,intake_route,sv_per_bq\nX,ingestion,\n",
       "e.csv, line 2: sv_per_bq: \"\" is not a number"},
      {"infinity", &w, "target,weight\nA,inf\n",
       "w.csv, line 2: weight: \"inf\" is not a finite number"},
      {"nan", &w, "target,weight\nA,nan\n",
       "w.csv, line 2: weight: \"nan\" is not a finite number"},
      {"overflow", &s, s_head + "X,A,T,1e999\n",
       "s.csv, line 2: sv_per_transformation: \"1e999\" is not a finite number"},
      {"a weight above 1", &w, "target,weight\nA,1.5\n", "w.csv, line 2: weight: 1.5 is above 1"},
      {"an empty nuclide", &s, s_head + ",A,T,1\n", "s.csv, line 2: nuclide: empty"},
      {"an empty source", &map, "nuclide,compartment,source\nX,A,\n",
       "r.csv, line 2: source: empty"},
      {"an empty route", &e50, "nuclide,intake_route,sv_per_bq\nX,,1\n",
       "e.csv, line 2: intake_route: empty"},
      {"an S-coefficient twice", &s, s_head + "X,A,T,1\nX,B,T,1\nX,A,T,2\n",
       "s.csv, line 4: nuclide \"X\", source \"A\", target \"T\" again (first on line 2)"},
      {"an e(50) twice", &e50, "nuclide,intake_route,sv_per_bq\nX,ingestion,1\nX,ingestion,1\n",
       "e.csv, line 3: nuclide \"X\" with route \"ingestion\" again (first on line 2)"},
      {"a compartment twice", &map, "nuclide,compartment,source\n*,A,B\n*,A,C\n",
       "r.csv, line 3: nuclide \"*\" with compartment \"A\" again (first on line 2)"},
      {"a target twice", &w, "target,weight\nA,0.5\nA,0.5\n",
       "w.csv, line 3: target \"A\" again (first on line 2)"},
  };
  // c.name labels a failing case, since all cases run in one test.
  for (const Case& c : cases) {
    EXPECT_EQ((*c.reader)(c.text), c.error) << c.name;
  }
}

}  // namespace
}  // namespace zarnel
