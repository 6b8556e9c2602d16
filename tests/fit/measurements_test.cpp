#include "fit/measurements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace zarnel {
namespace {

using ::testing::HasSubstr;

TEST(Measurements, ReadsRowsInAnyColumnOrder) {
  const std::string text =
      "# made up\n"
      "quantity,value,time_d,sf,counting_sd\n"
      "Cs-137:body,1200,10,1.2,0.05\n"
      "\n"
      "Cs-137:body,< 30,200.5,1.3,\n"
      "Cs-137:urine_24h,4e-1,-2,2,0\n";
  Result<std::vector<Measurement>> read = ReadMeasurements(text, "d.csv");
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->size(), 3u);
  const Measurement& a = (*read)[0];
  EXPECT_EQ(a.line, 3);
  EXPECT_EQ(a.quantity, "Cs-137:body");
  EXPECT_EQ(a.time_d, 10);
  EXPECT_EQ(a.value, 1200);
  EXPECT_FALSE(a.below_limit);
  EXPECT_EQ(a.sf, 1.2);
  EXPECT_EQ(a.counting_sd, 0.05);
  const Measurement& b = (*read)[1];
  EXPECT_EQ(b.line, 5);
  EXPECT_TRUE(b.below_limit);
  EXPECT_EQ(b.value, 30);
  EXPECT_EQ(b.counting_sd, 0);  // empty: no counting error given
  EXPECT_EQ((*read)[2].time_d, -2);
  EXPECT_EQ((*read)[2].value, 0.4);
}

TEST(Measurements, RefusesWithLineAndColumn) {
  const std::string header = "time_d,quantity,value,sf\n";
  const struct {
    const char* name;
    std::string text;
    int line;
    const char* fragment;
  } cases[] = {
      {"missing column", "time_d,quantity,value\n1,A:body,5\n", 1,
       "no column sf (the columns are time_d, quantity, value, sf and optionally counting_sd; "
       "this file has time_d, quantity, value)"},
      {"no rows", header, 1, "no measurements"},
      {"time not a number", header + "1,A:body,5,1.2\nten,A:body,5,1.2\n", 3,
       "time_d: \"ten\" is not a number of days"},
      {"time not finite", header + "inf,A:body,5,1.2\n", 2, "time_d: \"inf\""},
      {"empty quantity", header + "1,,5,1.2\n", 2, "quantity: empty"},
      {"value zero", header + "1,A:body,0,1.2\n", 2,
       "value: \"0\" is not above 0 (a result below the detection limit is written <LIMIT)"},
      {"value negative", header + "1,A:body,-3,1.2\n", 2, "value: \"-3\" is not above 0"},
      {"limit zero", header + "1,A:body,<0,1.2\n", 2,
       "value: \"<0\" is no detection limit above 0"},
      {"value text", header + "1,A:body,5 Bq,1.2\n", 2,
       "value: \"5 Bq\" is not a number or <LIMIT"},
      {"decimal comma", header + "1,A:body,\"5,2\",1.2\n", 2, "value: \"5,2\""},
      {"sf of 1", header + "1,A:body,5,1\n", 2, "sf: \"1\" is not above 1"},
      {"sf below 1", header + "1,A:body,5,0.5\n", 2, "sf: \"0.5\" is not above 1"},
      {"sf missing", header + "1,A:body,5,\n", 2, "sf: \"\" is not a number"},
      {"counting sd negative", "time_d,quantity,value,sf,counting_sd\n1,A:body,5,1.2,-0.1\n", 2,
       "counting_sd: \"-0.1\" is negative"},
      {"counting sd text", "time_d,quantity,value,sf,counting_sd\n1,A:body,5,1.2,x\n", 2,
       "counting_sd: \"x\" is not a number"},
      {"nothing detected", header + "1,A:body,<5,1.2\n2,A:body,<5,1.2\n", 1,
       "value: no detected value"},
      {"fields short", header + "1,A:body,5\n", 2, "3 fields where the header has 4"},
  };
  for (const auto& c : cases) {
    Result<std::vector<Measurement>> read = ReadMeasurements(c.text, "d.csv");
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().file, "d.csv") << c.name;
    EXPECT_EQ(read.error().line, c.line) << c.name << ": " << read.error().Text();
    EXPECT_THAT(read.error().message, HasSubstr(c.fragment)) << c.name;
  }
}

}  // namespace
}  // namespace zarnel
