// Reading, solving and looking into models of the second form in tests: the
// TOML text read or the table solved, a failure recorded where it happens,
// and the columns of a table or of a CSV file by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/toml_model.h"
#include "solver/chain_solution.h"

namespace zarnel::testing {

// The model in `text`; an empty model, with the reader's message as a test
// failure, when the text is refused.
inline ChainModel ReadChainModel(std::string_view text, std::string_view file = "m.toml") {
  Result<TomlModel> read = ParseTomlModel(text, file);
  EXPECT_TRUE(read) << read.error().Text();
  return read ? read->model : ChainModel{};
}

// The model's table at its output times; an empty table, with the solver's
// message as a test failure, when it cannot be solved.
inline ChainTable SolveChain(const ChainModel& model) {
  Result<ChainTable> table = SolveChainModel(model);
  EXPECT_TRUE(table) << table.error().Text();
  return table.value_or(ChainTable{});
}

// Index of the column `name`; 0 (time), with a test failure, when the table
// has none.
inline std::size_t ColumnIndex(const ChainTable& table, std::string_view name) {
  const std::size_t column = table.Column(name);
  if (column != ChainTable::kNoColumn) return column;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// A CSV file of plain numbers (the names hold no comma) as columns by name.
// strtod reads the numbers: a value may be subnormal, which stod refuses.
inline std::map<std::string, std::vector<double>> CsvColumns(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::istringstream header(line);
  for (std::string name; std::getline(header, name, ',');) names.push_back(name);
  std::map<std::string, std::vector<double>> columns;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string field;
    for (std::size_t i = 0; std::getline(row, field, ','); ++i) {
      char* end = nullptr;
      const double value = std::strtod(field.c_str(), &end);
      EXPECT_EQ(*end, '\0') << field;
      if (i >= names.size()) {
        ADD_FAILURE() << "more fields than column names: " << line;
        break;
      }
      columns[names[i]].push_back(value);
    }
  }
  return columns;
}

}  // namespace zarnel::testing
