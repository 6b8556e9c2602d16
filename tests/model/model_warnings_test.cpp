/*
 * Checks ModelWarnings on models that first go through ReadLegacyModel, so each case is written as
 * model file text. The reference model must give no warnings. Every other case must give exactly
 * the listed warnings, in the listed order, each one containing its expected fragment.
 */
#include "model/model_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_input.h"

namespace zarnel {
namespace {

// The warnings of a model file read by the model input.
std::vector<std::string> WarningsOf(const std::string& text) {
  // A model the reader rejects is recorded as a test failure and gives an empty warning list.
  Result<Model> read = ReadLegacyModel(text, "input\\m.inp");
  EXPECT_TRUE(read) << read.error().Text();
  return read ? ModelWarnings(*read) : std::vector<std::string>{};
}

TEST(ModelWarnings, AReferenceModelHasNone) {
  // The reference model has only Ao values, one member per group and short names. Every
  // compartment other than urine and feces passes activity on.
  EXPECT_TRUE(WarningsOf("Cs\nTHALF 11012\nCOMPARTMENTS\nst 1\nsi\nblood\nub_cont\nlli_cont\n"
                         "END LIST\nTRANSFERS\nst->si 24\nsi->blood 594\nsi->lli_cont 6\n"
                         "blood->ub_cont 2\nub_cont->urine 12\nlli_cont->feces 1\nEOF\n")
                  .empty());
}

TEST(ModelWarnings, NamesWhatACarefulReaderWouldQuestion) {
  struct Case {
    const char* what;
    std::string model;
    std::vector<std::string> warnings;  // a fragment of each warning expected
  };
  // In "Po without CTOUT" the second number on a's line is its Po. "joined group" puts st itself
  // into the group st with st_0 and st_1.
  const Case cases[] = {
      {"a dead end",
       "m\nCOMPARTMENTS\na 1\nb\nEND LIST\nT\na->b 1\nEOF\n",
       {"compartment \"b\" receives activity but passes nothing on"}},
      {"out of urine",
       "m\nCOMPARTMENTS\na 1\nEND LIST\nT\na->urine 1\nurine->a 0.1\nEOF\n",
       {"activity leaves the excretion compartment \"urine\"",
        "two compartments are named \"urine\""}},
      {"Po without CTOUT",
       "m\nCOMPARTMENTS\na 0 1\nEND LIST\nT\na->urine 1\nEOF\n",
       {"there is no CTOUT line"}},
      {"joined group",
       "m\nCOMPARTMENTS\nst 1\nst_0\nst_1\nEND LIST\nT\nst->st_0 1\n"
       "st_0->st_1 1\nst_1->urine 1\nEOF\n",
       {"the group \"st\" joins compartment \"st\" with \"st_0\", \"st_1\""}},
      {"long name",
       "m\nCOMPARTMENTS\nextracellular 1\nEND LIST\nT\nextracellular->urine 1\nEOF\n",
       {"the group name \"extracellular\" is longer than 10 characters"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> warnings = WarningsOf(c.model);
    ASSERT_EQ(warnings.size(), c.warnings.size())
        << c.what << ": " << ::testing::PrintToString(warnings);
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      // Matching a fragment leaves the rest of each warning's wording free.
      EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos)
          << c.what << ": " << warnings[i];
    }
  }
}

}  // namespace
}  // namespace zarnel
