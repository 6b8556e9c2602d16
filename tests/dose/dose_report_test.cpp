/*
 * Checks the three renderings of a committed dose against exact expected text: a fixed-width table
 * for people, a CSV and a JSON document. TwoIntakes parses a small TOML model so that each output
 * can name the nuclide, route and time window of each intake. SDose and SProvenance supply the
 * numbers and input files for the S-coefficient path, and the last test builds its own dose for
 * the e(50) path. The expected strings show that the table prints short forms of the numbers,
 * while the CSV and JSON keep every digit.
 */
#include "dose/dose_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/toml_model.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The model gives intake 0 as an ingestion of 1000 Bq at 2.5 d and intake 1 as 10 Bq/d from day 5
// to day 35 with no route. The expected outputs therefore show "-" in the table's route column for
// intake 1, an empty route field in the CSV, and from_d 5 and to_d 35.
ChainModel TwoIntakes() {
  Result<TomlModel> read = ParseTomlModel(
      "title = \"Two intakes\"\n"
      "[[nuclide]]\nname = \"X\"\nhalf_life_d = 10\ncompartments = [\"A\"]\n"
      "[[intake]]\nnuclide = \"X\"\nroute = \"ingestion\"\ninto = { A = 1 }\namount = 1000\n"
      "at_d = 2.5\n"
      "[[intake]]\nnuclide = \"X\"\ninto = { A = 1 }\nrate_per_d = 10\nfrom_d = 5\nto_d = 35\n"
      "[output]\ntimes_d = [1]\n",
      "m.toml");
  // ASSERT_* cannot be used in a function that returns a value, so a parse failure is reported
  // here with its error text.
  EXPECT_TRUE(read) << read.error().Text();
  return read->model;
}

// A dose as DoseFromSCoefficients gives it, with numbers that need every
// digit (0.1 + 0.2) and a target whose name holds a comma.
CommittedDose SDose() {
  CommittedDose dose;
  dose.targets = {"Liver", "Lung, alveolar"};
  dose.weights = {0.5, 0.5};
  // 0.1 + 0.2 is 0.30000000000000004 in doubles, which the CSV and JSON print whole and the table
  // prints as 0.3. The transformation {0, "Body", 86400} reaches the JSON as nuclide X, source
  // Body, number 86400. The last field is zero here, while the e(50) test puts the coefficient
  // there.
  IntakeDose first{0, 1000, 0.1 + 0.2, {0.25, 0.35000000000000003}, {{0, "Body", 86400}}, 0};
  IntakeDose second{1, 300, 1e-9, {1e-9, 1e-9}, {{0, "Body", 5}}, 0};
  dose.intakes = {first, second};
  // The totals are set directly rather than summed from the intakes: 0.3 + 1e-9 prints as
  // 0.300000001 in the CSV and JSON but as 0.3 in the table.
  dose.effective_sv = 0.3 + 1e-9;
  dose.equivalent_sv = {0.25 + 1e-9, 0.35 + 1e-9};
  // The JSON lists this warning as its file, a colon and its text: "w.csv: the tissue weights add
  // up to 0.9, not 1".
  dose.warnings.push_back(InputProblem("w.csv", 0, "the tissue weights add up to 0.9, not 1"));
  return dose;
}

// The model file comes first, then the coefficient tables in the order they are listed, then the
// commitment of 50 years. The table also shows the commitment in days: 50 × 365.25 = 18262.5.
DoseProvenance SProvenance() {
  return {{"model", "m.toml", "aa"},
          {{"s_coefficients", "s.csv", "bb"}, {"tissue_weights", "w.csv", "cc"}},
          50};
}

// Text columns are left-aligned and numeric columns right-aligned, each as wide as its widest
// entry, with two spaces between columns. Each target gets its own "H <target> (Sv)" column, and
// the Total row leaves every column before the doses blank.
TEST(DoseReport, TableForPeopleHasUnitsPerIntakeAndTotal) {
  EXPECT_EQ(DoseTableText(TwoIntakes(), SDose(), SProvenance()),
            "Committed dose: Two intakes\n"
            "model           m.toml  sha256 aa\n"
            "S-coefficients  s.csv   sha256 bb\n"
            "tissue weights  w.csv   sha256 cc\n"
            "commitment: 50 y (18262.5 d) from each intake\n"
            "\n"
            "Intake     Nuclide  Route      Taken in                Intake (Bq)  E (Sv)  "
            "H Liver (Sv)  H Lung, alveolar (Sv)\n"
            "intake[0]  X        ingestion  at 2.5 d                       1000     0.3  "
            "        0.25                   0.35\n"
            "intake[1]  X        -          10 Bq/d over [5, 35) d          300   1e-09  "
            "       1e-09                  1e-09\n"
            "Total                                                                  0.3  "
            "        0.25                   0.35\n");
}

// A header field holding a comma is quoted in the CSV. Intake 0, taken at one time, has an empty
// to_d. The total row leaves the intake, nuclide, route, time and Bq fields empty.
TEST(DoseReport, CsvAtFullPrecisionNamesItsInputs) {
  EXPECT_EQ(DoseCsv(TwoIntakes(), SDose(), SProvenance()),
            "# model m.toml sha256 aa\n"
            "# s_coefficients s.csv sha256 bb\n"
            "# tissue_weights w.csv sha256 cc\n"
            "# commitment_y 50 from each intake\n"
            "intake,nuclide,route,from_d,to_d,intake_bq,effective_dose_sv,"
            "equivalent_dose_sv:Liver,\"equivalent_dose_sv:Lung, alveolar\"\n"
            "0,X,ingestion,2.5,,1000,0.30000000000000004,0.25,0.35000000000000003\n"
            "1,X,,5,35,300,1e-09,1e-09,1e-09\n"
            "total,,,,,,0.300000001,0.250000001,0.350000001\n");
}

// Only the opening of the JSON is compared whole. The other parts are checked as substrings, so
// their position in the document is not fixed by this test.
TEST(DoseReport, JsonAtFullPrecisionWithTheCoefficientFiles) {
  const std::string json = DoseJson(TwoIntakes(), SDose(), SProvenance());
  EXPECT_THAT(json, testing::StartsWith("{\n  \"effective_dose_sv\": 0.300000001,\n"
                                        "  \"equivalent_dose_sv\": {\n"
                                        "    \"Liver\": 0.250000001,\n"
                                        "    \"Lung, alveolar\": 0.350000001\n  },\n"
                                        "  \"intakes\": [\n    {\n      \"intake\": 0,\n"
                                        "      \"nuclide\": \"X\",\n"
                                        "      \"route\": \"ingestion\",\n"
                                        "      \"at_d\": 2.5,\n"
                                        "      \"intake_bq\": 1000,\n"
                                        "      \"effective_dose_sv\": 0.30000000000000004,\n"));
  EXPECT_THAT(json, HasSubstr("\"rate_bq_per_d\": 10,\n      \"from_d\": 5,\n      \"to_d\": 35,"));
  EXPECT_THAT(json, HasSubstr("\"transformations\": [\n        {\n          \"nuclide\": \"X\",\n"
                              "          \"source\": \"Body\",\n          \"number\": 86400\n"));
  EXPECT_THAT(json, HasSubstr("\"coefficients\": [\n    {\n      \"table\": \"s_coefficients\",\n"
                              "      \"file\": \"s.csv\",\n      \"sha256\": \"bb\"\n    },\n"));
  EXPECT_THAT(json, HasSubstr("\"model\": {\n    \"file\": \"m.toml\",\n    \"sha256\": \"aa\"\n"));
  EXPECT_THAT(json, HasSubstr("\"commitment_y\": 50,\n  \"warnings\": [\n"
                              "    \"w.csv: the tissue weights add up to 0.9, not 1\"\n  ]\n}\n"));
}

// A dose with no targets, no weights, no equivalent doses and a commitment of 0 stands for the
// e(50) path. Its outputs drop the equivalent doses and the commitment, add each intake's
// sv_per_bq, and leave that field empty in the CSV total row.
TEST(DoseReport, E50OutputsHaveTheCoefficientAndNoEquivalentDose) {
  CommittedDose dose;
  dose.intakes = {{0, 1000, 1.8e-8, {}, {}, 1.8e-11}, {1, 300, 3e-9, {}, {}, 1e-11}};
  dose.effective_sv = 1.8e-8 + 3e-9;
  const DoseProvenance provenance{{"model", "m.toml", "aa"}, {{"e50", "e.csv", "dd"}}, 0};
  const std::string json = DoseJson(TwoIntakes(), dose, provenance);
  EXPECT_THAT(json, Not(HasSubstr("equivalent_dose_sv")));
  EXPECT_THAT(json, Not(HasSubstr("commitment_y")));
  EXPECT_THAT(json, HasSubstr("\"sv_per_bq\": 1.8e-11,"));
  EXPECT_EQ(DoseCsv(TwoIntakes(), dose, provenance),
            "# model m.toml sha256 aa\n"
            "# e50 e.csv sha256 dd\n"
            "intake,nuclide,route,from_d,to_d,intake_bq,effective_dose_sv,sv_per_bq\n"
            "0,X,ingestion,2.5,,1000,1.8e-08,1.8e-11\n"
            "1,X,,5,35,300,3e-09,1e-11\n"
            "total,,,,,,2.1e-08,\n");
  EXPECT_THAT(DoseTableText(TwoIntakes(), dose, provenance),
              HasSubstr("commitment: as in the e(50) coefficients\n\n"
                        "Intake     Nuclide  Route      Taken in                Intake (Bq)  "
                        "e(50) (Sv/Bq)   E (Sv)\n"
                        "intake[0]  X        ingestion  at 2.5 d                       1000  "
                        "      1.8e-11  1.8e-08\n"));
}

}  // namespace
}  // namespace zarnel
