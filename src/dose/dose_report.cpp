/*
 * Renders a CommittedDose and the inputs it came from in three forms: an aligned text table for
 * people, CSV and JSON. All three read each intake back from the model by the IntakeDose's index.
 * Each branches on WithE50, which adds the coefficient column and drops the commitment period.
 * Per-target columns follow dose.targets, which is empty on the e(50) path. Names go through
 * OneLine in the text table and in the CSV comment lines, so a control character cannot break the
 * layout.
 */
#include "dose/dose_report.h"

#include <algorithm>
#include <cstdio>

#include "text/csv.h"
#include "text/json_writer.h"

namespace zarnel {

namespace {

// A commitment of 0 years marks the e(50) path, and every writer branches on it, so an
// S-coefficient result must come with a nonzero commitment_y.
bool WithE50(const DoseProvenance& provenance) { return provenance.commitment_y == 0; }

// Four significant digits, for people.
std::string Short(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", x);
  return text;
}

// A name on one line: control characters become '?'.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // The unsigned cast keeps bytes of 0x80 and above, such as UTF-8 sequences, from reading as
    // negative on a signed char and being replaced.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return line;
}

// Known table keys get readable names; any other key is shown as it stands.
std::string TableWords(const std::string& table) {
  if (table == "e50") return "e(50) coefficients";
  if (table == "s_coefficients") return "S-coefficients";
  if (table == "regions") return "source regions";
  if (table == "tissue_weights") return "tissue weights";
  return table;
}

// When the intake was taken in: "at 10 d" or "1 Bq/d over [0, 365) d".
std::string WhenTaken(const ChainIntake& intake) {
  if (intake.kind == IntakeKind::Acute) return "at " + CsvNumber(intake.at_d) + " d";
  return Short(intake.rate_bq_per_d) + " Bq/d over [" + CsvNumber(intake.from_d) + ", " +
         CsvNumber(intake.to_d) + ") d";
}

const std::string& NuclideOf(const ChainModel& model, const ChainIntake& intake) {
  return model.nuclides[static_cast<std::size_t>(intake.nuclide)].name;
}

// Rows of cells laid out in columns two blanks apart, the first `left`
// columns aligned left and the rest right.
std::string Columns(const std::vector<std::vector<std::string>>& rows, std::size_t left) {
  // Each column is as wide as its longest cell over all rows, and rows may differ in length.
  // Example: "7" and "1.5e-05" right-aligned give "      7" and "1.5e-05".
  std::vector<std::size_t> width;
  for (const auto& row : rows) {
    width.resize(std::max(width.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string pad(width[i] - row[i].size(), ' ');
      if (i) line += "  ";
      line += i < left ? row[i] + pad : pad + row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + '\n';
  }
  return text;
}

}  // namespace

// Prints the title, each input with its hash and the commitment, then one row per intake and a
// total row, all in one aligned table.
std::string DoseTableText(const ChainModel& model, const CommittedDose& dose,
                          const DoseProvenance& provenance) {
  std::vector<std::vector<std::string>> inputs;
  inputs.push_back({"model", OneLine(provenance.model.file), "sha256 " + provenance.model.sha256});
  for (const DoseInput& input : provenance.tables) {
    inputs.push_back({TableWords(input.table), OneLine(input.file), "sha256 " + input.sha256});
  }
  std::string text = "Committed dose";
  if (!model.title.empty()) text += ": " + OneLine(model.title);
  // All three columns of the input list are aligned left.
  text += "\n" + Columns(inputs, 3);
  if (WithE50(provenance)) {
    text += "commitment: as in the e(50) coefficients\n";
  } else {
    // Example: 50 y is shown with 50 × 365.25 = 18262.5 d.
    text += "commitment: " + CsvNumber(provenance.commitment_y) + " y (" +
            CsvNumber(provenance.commitment_y * kDaysPerYear) + " d) from each intake\n";
  }
  text += '\n';

  std::vector<std::vector<std::string>> rows;
  // The order of the header cells must match the cells pushed into each intake row below.
  std::vector<std::string> header = {"Intake", "Nuclide", "Route", "Taken in", "Intake (Bq)"};
  if (WithE50(provenance)) header.push_back("e(50) (Sv/Bq)");
  header.push_back("E (Sv)");
  for (const std::string& target : dose.targets) header.push_back("H " + OneLine(target) + " (Sv)");
  rows.push_back(header);
  for (const IntakeDose& one : dose.intakes) {
    const ChainIntake& intake = model.intakes[one.intake];
    std::vector<std::string> row = {"intake[" + std::to_string(one.intake) + "]",
                                    OneLine(NuclideOf(model, intake)),
                                    intake.route.empty() ? "-" : OneLine(intake.route),
                                    WhenTaken(intake), Short(one.intake_bq)};
    if (WithE50(provenance)) row.push_back(Short(one.sv_per_bq));
    row.push_back(Short(one.effective_sv));
    for (double h : one.equivalent_sv) row.push_back(Short(h));
    rows.push_back(row);
  }
  // Five blank cells, plus one for the e(50) column on that path, keep the total effective dose
  // under the E column.
  std::vector<std::string> total = {"Total", "", "", "", ""};
  if (WithE50(provenance)) total.push_back("");
  total.push_back(Short(dose.effective_sv));
  for (double h : dose.equivalent_sv) total.push_back(Short(h));
  rows.push_back(total);
  // The four text columns are aligned left and the numbers right.
  text += Columns(rows, 4);
  return text;
}

// Starts with '#' lines that name each input and its hash, then a header record, one record per
// intake and a total record. Table keys are written as they stand, not through TableWords.
std::string DoseCsv(const ChainModel& model, const CommittedDose& dose,
                    const DoseProvenance& provenance) {
  std::string text =
      "# model " + OneLine(provenance.model.file) + " sha256 " + provenance.model.sha256 + "\n";
  for (const DoseInput& input : provenance.tables) {
    text += "# " + input.table + " " + OneLine(input.file) + " sha256 " + input.sha256 + "\n";
  }
  if (!WithE50(provenance)) {
    text += "# commitment_y " + CsvNumber(provenance.commitment_y) + " from each intake\n";
  }
  std::vector<std::string> fields = {"intake",    "nuclide",          "route", "from_d", "to_d",
                                     "intake_bq", "effective_dose_sv"};
  if (WithE50(provenance)) fields.push_back("sv_per_bq");
  // Per-target field names go through CsvField because a target name is arbitrary text.
  for (const std::string& target : dose.targets)
    fields.push_back(CsvField("equivalent_dose_sv:" + target));
  text += CsvRecord(fields);
  for (const IntakeDose& one : dose.intakes) {
    const ChainIntake& intake = model.intakes[one.intake];
    const bool acute = intake.kind == IntakeKind::Acute;
    // An acute intake puts at_d in from_d and leaves to_d empty.
    fields = {std::to_string(one.intake),
              CsvField(NuclideOf(model, intake)),
              CsvField(intake.route),
              CsvNumber(acute ? intake.at_d : intake.from_d),
              acute ? "" : CsvNumber(intake.to_d),
              CsvNumber(one.intake_bq),
              CsvNumber(one.effective_sv)};
    if (WithE50(provenance)) fields.push_back(CsvNumber(one.sv_per_bq));
    for (double h : one.equivalent_sv) fields.push_back(CsvNumber(h));
    text += CsvRecord(fields);
  }
  // Six empty fields put the total effective dose in the effective_dose_sv column.
  fields = {"total", "", "", "", "", "", CsvNumber(dose.effective_sv)};
  if (WithE50(provenance)) fields.push_back("");
  for (double h : dose.equivalent_sv) fields.push_back(CsvNumber(h));
  text += CsvRecord(fields);
  return text;
}

// Unlike the text forms, the JSON also lists each intake's transformations by source region.
// Equivalent doses, transformations and commitment_y appear only on the S path, and route appears
// only when it is set.
std::string DoseJson(const ChainModel& model, const CommittedDose& dose,
                     const DoseProvenance& provenance) {
  const bool e50 = WithE50(provenance);
  // Writes one object keyed by target name, in dose.targets order; values must hold one entry per
  // target.
  auto per_target = [&](JsonWriter& json, const std::vector<double>& values) {
    json.BeginObject();
    for (std::size_t t = 0; t < dose.targets.size(); ++t)
      json.Key(dose.targets[t]).Number(values[t]);
    json.EndObject();
  };
  JsonWriter json;
  json.BeginObject();
  json.Key("effective_dose_sv").Number(dose.effective_sv);
  if (!e50) {
    json.Key("equivalent_dose_sv");
    per_target(json, dose.equivalent_sv);
  }
  json.Key("intakes").BeginArray();
  for (const IntakeDose& one : dose.intakes) {
    const ChainIntake& intake = model.intakes[one.intake];
    json.BeginObject();
    json.Key("intake").Integer(static_cast<long long>(one.intake));
    json.Key("nuclide").String(NuclideOf(model, intake));
    if (!intake.route.empty()) json.Key("route").String(intake.route);
    if (intake.kind == IntakeKind::Acute) {
      json.Key("at_d").Number(intake.at_d);
    } else {
      json.Key("rate_bq_per_d").Number(intake.rate_bq_per_d);
      json.Key("from_d").Number(intake.from_d);
      json.Key("to_d").Number(intake.to_d);
    }
    json.Key("intake_bq").Number(one.intake_bq);
    if (e50) json.Key("sv_per_bq").Number(one.sv_per_bq);
    json.Key("effective_dose_sv").Number(one.effective_sv);
    if (!e50) {
      json.Key("equivalent_dose_sv");
      per_target(json, one.equivalent_sv);
      json.Key("transformations").BeginArray();
      for (const SourceRegionTransformations& region : one.sources) {
        json.BeginObject();
        json.Key("nuclide").String(model.nuclides[static_cast<std::size_t>(region.nuclide)].name);
        json.Key("source").String(region.source);
        json.Key("number").Number(region.number);
        json.EndObject();
      }
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("coefficients").BeginArray();
  for (const DoseInput& input : provenance.tables) {
    json.BeginObject();
    json.Key("table").String(input.table);
    json.Key("file").String(input.file);
    json.Key("sha256").String(input.sha256);
    json.EndObject();
  }
  json.EndArray();
  json.Key("model").BeginObject();
  json.Key("file").String(provenance.model.file);
  json.Key("sha256").String(provenance.model.sha256);
  json.EndObject();
  if (!e50) json.Key("commitment_y").Number(provenance.commitment_y);
  json.Key("warnings").BeginArray();
  // Each warning becomes a single string from Error::Text.
  for (const Error& warning : dose.warnings) json.String(warning.Text());
  json.EndArray();
  json.EndObject();
  return json.Text();
}

}  // namespace zarnel
