#include "text/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace zarnel {
namespace {

TEST(JsonWriter, NestsIndentsAndKeepsEveryDigit) {
  JsonWriter json;
  json.BeginObject()
      .Key("effective_dose_sv")
      .Number(0.1 + 0.2)
      .Key("intakes")
      .BeginArray()
      .BeginObject()
      .Key("nuclide")
      .String("H-3 \"water\"\n")
      .Key("ci95")
      .BeginArray()
      .Number(0.1)
      .Number(-0.0)
      .EndArray()
      .EndObject()
      .EndArray()
      .Key("empty")
      .BeginObject()
      .EndObject()
      .Key("dof")
      .Integer(3)
      .Key("accepted")
      .Bool(true)
      .Key("none")
      .Number(std::numeric_limits<double>::quiet_NaN())
      .EndObject();
  EXPECT_EQ(json.Text(),
            "{\n"
            "  \"effective_dose_sv\": 0.30000000000000004,\n"
            "  \"intakes\": [\n"
            "    {\n"
            "      \"nuclide\": \"H-3 \\\"water\\\"\\n\",\n"
            "      \"ci95\": [\n"
            "        0.1,\n"
            "        0\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"dof\": 3,\n"
            "  \"accepted\": true,\n"
            "  \"none\": null\n"
            "}\n");
}

TEST(JsonWriter, EscapesControlCharacters) {
  EXPECT_EQ(JsonString(std::string("a\x01\tb\\", 5)), "\"a\\u0001\\tb\\\\\"");
}

}  // namespace
}  // namespace zarnel
