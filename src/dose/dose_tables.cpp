/*
 * Reads the four coefficient tables from CSV text into row vectors and stops at the first bad
 * record with an error that names the file and the line. Each reader first builds a Columns
 * through Columns::Of, which parses the CSV, maps every required column name to its header index
 * and refuses a table without records. It then walks the records in file order, taking names
 * through Name and numbers through Amount. A map from each record's key to its line lets a
 * repeated key be reported together with the line where it first appeared. Extra columns are
 * parsed but never looked up.
 */
#include "dose/dose_tables.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>

#include "text/csv.h"
#include "text/csv_reader.h"

namespace zarnel {

namespace {

// A text as it stands in a message: in double quotes.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The columns of one kind of table, found by name in the header.
class Columns {
 public:
  // The table read from `text`, with every column of `names` in its header.
  static Result<Columns> Of(std::string_view text, std::string_view file,
                            std::initializer_list<std::string_view> names) {
    // Errors from ReadCsv are passed back as they are.
    auto table = ReadCsv(text, file);
    if (!table) return table.error();
    Columns columns;
    columns.file_ = std::string(file);
    for (std::string_view name : names) {
      const int at = table->Column(name);
      if (at < 0) {
        std::string wanted;
        // The message lists every required column, not only the missing one: for {"target",
        // "weight"}, a header without "weight" gives "(the columns are target,weight)".
        for (std::string_view n : names) wanted += (wanted.empty() ? "" : ",") + std::string(n);
        return InputProblem(
            columns.file_, table->header_line,
            "the header has no column " + Quoted(name) + " (the columns are " + wanted + ")");
      }
      // index_ holds only the names given to Of, and Field dereferences find without checking, so
      // Name and Amount may only be asked for those names.
      columns.index_.emplace(std::string(name), at);
    }
    // This is checked after the header columns, so a table that has both faults reports the
    // missing column.
    if (table->records.empty()) {
      return InputProblem(columns.file_, table->header_line, "a header and no records");
    }
    // The table is kept only once every check has passed; Records reads it from here.
    columns.table_ = std::move(*table);
    return columns;
  }

  const std::vector<CsvTable::Record>& Records() const { return table_.records; }

  // The field `name` of `record`, which must not be empty.
  Result<std::string> Name(const CsvTable::Record& record, std::string_view name) const {
    const std::string& field = Field(record, name);
    if (field.empty()) return Problem(record, name, "empty");
    return field;
  }

  // The field `name` of `record` as a finite number of 0 or more.
  Result<double> Amount(const CsvTable::Record& record, std::string_view name) const {
    std::string_view field = Field(record, name);
    // from_chars does not take a leading '+', so it is stripped first and "+2.5" reads as 2.5. A
    // lone "+" becomes empty and is refused as not a number. Messages still quote the field as
    // written.
    if (field.starts_with('+')) field.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The parse must use the whole field: for "3 Bq" it stops at the space, end falls short, and
    // the record is refused.
    if (field.empty() || ec == std::errc::invalid_argument || end != field.data() + field.size()) {
      return Problem(record, name, Quoted(Field(record, name)) + " is not a number");
    }
    // from_chars reports "1e999" as out of range, while "inf" and "nan" parse without error, so
    // isfinite catches those.
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
      return Problem(record, name, Quoted(Field(record, name)) + " is not a finite number");
    }
    // A field of "-0" passes here, because -0.0 < 0 is false.
    if (value < 0) return Problem(record, name, CsvNumber(value) + " is negative");
    // Adding 0.0 turns -0.0 into +0.0, so a "-0" field is stored, and later printed, as 0.
    return value + 0.0;  // no -0
  }

  // `record` repeats the key of the record on `first_line`.
  Error Repeated(const CsvTable::Record& record, int first_line, const std::string& key) const {
    return InputProblem(file_, record.line,
                        key + " again (first on line " + std::to_string(first_line) + ")");
  }

 private:
  const std::string& Field(const CsvTable::Record& record, std::string_view name) const {
    // Precondition: `name` is a key of index_; otherwise find returns end and this dereferences
    // it.
    return record.fields[static_cast<std::size_t>(index_.find(name)->second)];
  }
  Error Problem(const CsvTable::Record& record, std::string_view name,
                const std::string& what) const {
    return InputProblem(file_, record.line, std::string(name) + ": " + what);
  }

  std::string file_;
  CsvTable table_;
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, int, std::less<>> index_;
};

}  // namespace

Result<E50Table> ReadE50Table(std::string_view text, std::string_view file) {
  auto columns = Columns::Of(text, file, {"nuclide", "intake_route", "sv_per_bq"});
  if (!columns) return columns.error();
  E50Table table{std::string(file), {}};
  // Maps each (nuclide, route) to the line of its first record.
  std::map<std::pair<std::string, std::string>, int> seen;
  for (const CsvTable::Record& record : columns->Records()) {
    auto nuclide = columns->Name(record, "nuclide");
    if (!nuclide) return nuclide.error();
    auto route = columns->Name(record, "intake_route");
    if (!route) return route.error();
    auto value = columns->Amount(record, "sv_per_bq");
    if (!value) return value.error();
    // On a repeat, emplace leaves the first entry in place, so it->second is the earlier line. The
    // strings are compared exactly: "Ingestion" and "ingestion" are different routes, and one
    // nuclide may appear under several routes.
    const auto [it, fresh] = seen.emplace(std::pair(*nuclide, *route), record.line);
    if (!fresh) {
      return columns->Repeated(record, it->second,
                               "nuclide " + Quoted(*nuclide) + " with route " + Quoted(*route));
    }
    table.rows.push_back({*nuclide, *route, *value, record.line});
  }
  return table;
}

Result<SCoefficientTable> ReadSCoefficientTable(std::string_view text, std::string_view file) {
  auto columns = Columns::Of(text, file, {"nuclide", "source", "target", "sv_per_transformation"});
  if (!columns) return columns.error();
  SCoefficientTable table{std::string(file), {}};
  // Maps each (nuclide, source, target) to the line where it first appears.
  std::map<std::tuple<std::string, std::string, std::string>, int> seen;
  for (const CsvTable::Record& record : columns->Records()) {
    auto nuclide = columns->Name(record, "nuclide");
    if (!nuclide) return nuclide.error();
    auto source = columns->Name(record, "source");
    if (!source) return source.error();
    auto target = columns->Name(record, "target");
    if (!target) return target.error();
    auto value = columns->Amount(record, "sv_per_transformation");
    if (!value) return value.error();
    const auto [it, fresh] = seen.emplace(std::tuple(*nuclide, *source, *target), record.line);
    if (!fresh) {
      return columns->Repeated(record, it->second,
                               "nuclide " + Quoted(*nuclide) + ", source " + Quoted(*source) +
                                   ", target " + Quoted(*target));
    }
    table.rows.push_back({*nuclide, *source, *target, *value, record.line});
  }
  return table;
}

Result<RegionMap> ReadRegionMap(std::string_view text, std::string_view file) {
  auto columns = Columns::Of(text, file, {"nuclide", "compartment", "source"});
  if (!columns) return columns.error();
  RegionMap map{std::string(file), {}};
  std::map<std::pair<std::string, std::string>, int> seen;
  for (const CsvTable::Record& record : columns->Records()) {
    auto nuclide = columns->Name(record, "nuclide");
    if (!nuclide) return nuclide.error();
    auto compartment = columns->Name(record, "compartment");
    if (!compartment) return compartment.error();
    auto source = columns->Name(record, "source");
    if (!source) return source.error();
    // The key is (nuclide, compartment) taken literally, so a "*" row and a row for a named
    // nuclide with the same compartment are not treated as repeats; both are kept.
    const auto [it, fresh] = seen.emplace(std::pair(*nuclide, *compartment), record.line);
    if (!fresh) {
      return columns->Repeated(
          record, it->second,
          "nuclide " + Quoted(*nuclide) + " with compartment " + Quoted(*compartment));
    }
    map.rows.push_back({*nuclide, *compartment, *source, record.line});
  }
  return map;
}

Result<TissueWeights> ReadTissueWeights(std::string_view text, std::string_view file) {
  auto columns = Columns::Of(text, file, {"target", "weight"});
  if (!columns) return columns.error();
  TissueWeights weights{std::string(file), {}};
  std::map<std::string, int> seen;
  for (const CsvTable::Record& record : columns->Records()) {
    auto target = columns->Name(record, "target");
    if (!target) return target.error();
    auto value = columns->Amount(record, "weight");
    if (!value) return value.error();
    // A weight of exactly 1 is accepted. Only single weights are checked here, not their sum.
    if (*value > 1) {
      return InputProblem(weights.file, record.line,
                          "weight: " + CsvNumber(*value) + " is above 1");
    }
    // The range check comes first, so a repeated target whose weight is above 1 is reported for
    // its weight.
    const auto [it, fresh] = seen.emplace(*target, record.line);
    if (!fresh) return columns->Repeated(record, it->second, "target " + Quoted(*target));
    weights.rows.push_back({*target, *value, record.line});
  }
  return weights;
}

}  // namespace zarnel
