#include "fit/measurements.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "text/csv_reader.h"

namespace zarnel {

namespace {

constexpr std::string_view kColumns[] = {"time_d", "quantity", "value", "sf"};

// A finite number that fills the whole field, or nothing.
std::optional<double> NumberOf(std::string_view field) {
  double x = 0;
  const char* end = field.data() + field.size();
  auto [stop, ec] = std::from_chars(field.data(), end, x);
  if (field.empty() || ec != std::errc() || stop != end || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

Result<std::vector<Measurement>> ReadMeasurements(std::string_view text, std::string_view file) {
  Result<CsvTable> read = ReadCsv(text, file);
  if (!read) return tl::unexpected(read.error());
  const CsvTable& table = *read;
  const std::string name(file);
  int column[4];
  for (int k = 0; k < 4; ++k) {
    column[k] = table.Column(kColumns[k]);
    if (column[k] < 0) {
      std::string have;
      for (const std::string& h : table.header) have += (have.empty() ? "" : ", ") + h;
      return InputProblem(name, table.header_line,
                          "no column " + std::string(kColumns[k]) +
                              " (the columns are time_d, quantity, value, sf and optionally "
                              "counting_sd; this file has " +
                              have + ")");
    }
  }
  const int counting = table.Column("counting_sd");
  if (table.records.empty()) return InputProblem(name, table.header_line, "no measurements");

  std::vector<Measurement> measurements;
  bool detected = false;
  for (const CsvTable::Record& record : table.records) {
    Measurement m;
    m.line = record.line;
    auto refuse = [&](std::string_view field, const std::string& what) {
      return InputProblem(name, record.line, std::string(field) + ": " + what);
    };
    const std::string& time = record.fields[static_cast<std::size_t>(column[0])];
    auto t = NumberOf(time);
    if (!t) return refuse("time_d", Quoted(time) + " is not a number of days");
    m.time_d = *t;

    m.quantity = record.fields[static_cast<std::size_t>(column[1])];
    if (m.quantity.empty())
      return refuse("quantity", "empty (a result column such as Cs-137:body)");

    std::string_view value = record.fields[static_cast<std::size_t>(column[2])];
    if (value.starts_with('<')) {
      m.below_limit = true;
      value.remove_prefix(1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    }
    auto v = NumberOf(value);
    if (!v) {
      return refuse("value", Quoted(record.fields[static_cast<std::size_t>(column[2])]) +
                                 " is not a number or <LIMIT");
    }
    if (!(*v > 0)) {
      return refuse("value", Quoted(record.fields[static_cast<std::size_t>(column[2])]) +
                                 (m.below_limit ? " is no detection limit above 0"
                                                : " is not above 0 (a result below the "
                                                  "detection limit is written <LIMIT)"));
    }
    m.value = *v;
    detected = detected || !m.below_limit;

    const std::string& sf = record.fields[static_cast<std::size_t>(column[3])];
    auto f = NumberOf(sf);
    if (!f) return refuse("sf", Quoted(sf) + " is not a number (the scattering factor, above 1)");
    if (!(*f > 1)) {
      return refuse("sf", Quoted(sf) +
                              " is not above 1 (the scattering factor is a geometric "
                              "standard deviation)");
    }
    m.sf = *f;

    if (counting >= 0) {
      const std::string& sd = record.fields[static_cast<std::size_t>(counting)];
      if (!sd.empty()) {
        auto c = NumberOf(sd);
        if (!c) return refuse("counting_sd", Quoted(sd) + " is not a number");
        if (*c < 0) return refuse("counting_sd", Quoted(sd) + " is negative");
        m.counting_sd = *c;
      }
    }
    measurements.push_back(std::move(m));
  }
  if (!detected) {
    return InputProblem(name, table.header_line,
                        "value: no detected value (every result is below its detection limit); "
                        "an intake cannot be estimated from limits alone");
  }
  return measurements;
}

}  // namespace zarnel
