/*
 * Checks ReadCsv on a table mixing comment lines, a blank line, CR LF, LF and CR line ends, and
 * quoted fields. Also checks that malformed tables are refused with an error of kind Input that
 * names the file and the line.
 */
#include "text/csv_reader.h"

#include <gtest/gtest.h>

namespace zarnel {
namespace {

TEST(CsvReader, ReadsHeaderRecordsAndTheirLines) {
  const auto table = ReadCsv(
      "\xEF\xBB\xBF# made up\r\ntime_d, quantity ,value\r\n"
      "1,\"H-3:urine_24h\",<5\n\n"
      "2,\"a \"\"quoted\"\", name\",3.5\r"
      "# a comment\n"
      "3,\"two\nlines\",7\n",
      "data.csv");
  ASSERT_TRUE(table) << table.error().Text();
  // The blanks around " quantity " are trimmed from the header name.
  EXPECT_EQ(table->header, (std::vector<std::string>{"time_d", "quantity", "value"}));
  EXPECT_EQ(table->header_line, 2);
  ASSERT_EQ(table->records.size(), 3u);
  EXPECT_EQ(table->records[0].line, 3);
  EXPECT_EQ(table->records[0].fields, (std::vector<std::string>{"1", "H-3:urine_24h", "<5"}));
  EXPECT_EQ(table->records[1].line, 5);
  EXPECT_EQ(table->records[1].fields[1], "a \"quoted\", name");
  EXPECT_EQ(table->records[2].line, 7);
  EXPECT_EQ(table->records[2].fields[1], "two\nlines");
  // Column gives the zero-based position of a name in the header, or -1 for a name not in it.
  EXPECT_EQ(table->Column("value"), 2);
  EXPECT_EQ(table->Column("sf"), -1);
}

TEST(CsvReader, RefusesMalformedTablesNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "t.csv: no header row"},
      {"# only a comment\n", "t.csv: no header row"},
      {"a,,b\n", "t.csv, line 1: an empty column name"},
      {"a,b,a\n", "t.csv, line 1: the column 'a' twice"},
      {"a,b\n1,2\n3\n", "t.csv, line 3: 1 fields where the header has 2"},
      {"a,b\n1,2,3\n", "t.csv, line 2: 3 fields where the header has 2"},
      {"a,b\n1,\"2\n", "t.csv, line 2: a quoted field is never closed"},
      {"a,b\n1,\"2\"x\n", "t.csv, line 2: text after the closing quote of a field"},
      {"a,b\n1,2\"x\n", "t.csv, line 2: a quote inside a field that does not start with one"},
      {std::string_view("a,b\n1,\0\n", 8).data(), nullptr},
  };
  for (const Case& c : cases) {
    // A const char* text ends at its first NUL, so the NUL case is skipped here and read below
    // through a string_view of all 8 bytes.
    if (!c.message) continue;
    const auto table = ReadCsv(c.text, "t.csv");
    ASSERT_FALSE(table) << c.text;
    EXPECT_EQ(table.error().Text(), c.message) << c.text;
    EXPECT_EQ(table.error().kind, ErrorKind::Input);
  }
  const auto nul = ReadCsv(std::string_view("a,b\n1,\0\n", 8), "t.csv");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().Text(), "t.csv, line 2: the file holds a NUL byte");
}

}  // namespace
}  // namespace zarnel
