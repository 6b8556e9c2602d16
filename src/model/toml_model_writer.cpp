/*
 * Turns a ChainModel into TOML text in a fixed order: comment lines, the title, one [[nuclide]]
 * table per nuclide, one [[intake]] table per intake, then [output] with its times and groups.
 * Every name passes through TomlString or TomlKey and every number through TomlNumber, so that
 * names with odd characters and exact doubles read back unchanged. The model stores indices for
 * daughters, transfer ends and intake shares, and each is turned back into a name by indexing the
 * model's vectors, so every index must be in range.
 */
#include "model/toml_model_writer.h"

#include <charconv>
#include <cmath>

#include "text/csv.h"

namespace zarnel {

namespace {

// A TOML array of quoted names; e.g. {"lung", "gut"} gives ["lung", "gut"], and an empty list
// gives [].
std::string StringList(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + TomlString(names[i]);
  return text + "]";
}

// `into = { A = 0.5, B = 0.5 }`
std::string IntoTable(const ChainNuclide& nuclide, const ChainIntake& intake) {
  // Each share's compartment index is looked up in this nuclide's compartments, and a name is
  // quoted only when it cannot stand as a bare key.
  std::string text = "{ ";
  for (std::size_t i = 0; i < intake.into.size(); ++i) {
    text += (i ? ", " : "") + TomlKey(nuclide.compartments[intake.into[i].compartment]) + " = " +
            TomlNumber(intake.into[i].fraction);
  }
  return text + " }";
}

}  // namespace

std::string TomlString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the quote and the backslash get a backslash escape; bytes 0x80 and up pass through, so
    // UTF-8 text stays as written.
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

bool IsBareKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

std::string TomlKey(std::string_view key) {
  return IsBareKey(key) ? std::string(key) : TomlString(key);
}

std::string TomlNumber(double x) {
  // x == 0 also holds for -0, so the sign of a negative zero is not written.
  if (x == 0) return "0";  // also for -0
  std::string text = CsvNumber(x);
  // A whole number in plain digits is read back as a 64-bit integer; beyond
  // 2^53 that integer may not exist or may not be this double.
  if (text.find_first_of(".ein") == std::string::npos && std::fabs(x) >= 0x1p53) {
    char buffer[64];
    // Scientific form without a precision gives the shortest digits that read back to x, and a
    // TOML reader takes that form as a float.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    text.assign(buffer, end);
  }
  return text;
}

std::string TomlModelText(const ChainModel& model, const std::vector<std::string>& comments) {
  std::string text;
  for (const std::string& comment : comments) text += "# " + comment + "\n";
  if (!comments.empty()) text += "\n";
  if (!model.title.empty()) text += "title = " + TomlString(model.title) + "\n\n";

  for (const ChainNuclide& nuclide : model.nuclides) {
    text += "[[nuclide]]\n";
    text += "name = " + TomlString(nuclide.name) + "\n";
    // A half life that is not above 0 is written as stable = true.
    if (nuclide.half_life_d > 0) {
      text += "half_life_d = " + TomlNumber(nuclide.half_life_d) + "\n";
    } else {
      text += "stable = true\n";
    }
    if (!nuclide.daughters.empty()) {
      text += "daughters = [";
      for (std::size_t i = 0; i < nuclide.daughters.size(); ++i) {
        const ChainDaughter& daughter = nuclide.daughters[i];
        text += std::string(i ? ", " : "") +
                "{ name = " + TomlString(model.nuclides[daughter.nuclide].name) +
                ", branching = " + TomlNumber(daughter.branching) + " }";
      }
      text += "]\n";
    }
    text += "compartments = " + StringList(nuclide.compartments) + "\n";
    std::vector<std::string> sinks;
    // Compartments flagged as sinks are collected by name for the excretion list; sink needs an
    // entry for each compartment.
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      if (nuclide.sink[c]) sinks.push_back(nuclide.compartments[c]);
    }
    if (!sinks.empty()) text += "excretion = " + StringList(sinks) + "\n";
    if (!nuclide.transfers.empty()) {
      text += "transfers = [\n";
      for (const ChainTransfer& transfer : nuclide.transfers) {
        // Each transfer becomes an inline [from, to, rate] array, and TOML allows the trailing
        // comma after the last one.
        text += "  [" + TomlString(nuclide.compartments[transfer.from]) + ", " +
                TomlString(nuclide.compartments[transfer.to]) + ", " +
                TomlNumber(transfer.rate_per_d) + "],\n";
      }
      text += "]\n";
    }
    if (!nuclide.born_in.empty()) {
      text += "born_in = { ";
      for (std::size_t i = 0; i < nuclide.born_in.size(); ++i) {
        // The key is the parent's compartment name as stored; the value is the name of this
        // nuclide's compartment at the stored index.
        text += (i ? ", " : "") + TomlKey(nuclide.born_in[i].parent_compartment) + " = " +
                TomlString(nuclide.compartments[nuclide.born_in[i].compartment]);
      }
      text += " }\n";
    }
    text += "\n";
  }

  for (const ChainIntake& intake : model.intakes) {
    const ChainNuclide& nuclide = model.nuclides[intake.nuclide];
    text += "[[intake]]\n";
    text += "nuclide = " + TomlString(nuclide.name) + "\n";
    if (!intake.route.empty()) text += "route = " + TomlString(intake.route) + "\n";
    text += "into = " + IntoTable(nuclide, intake) + "\n";
    // Unknowns that zarnel fit estimates stay unknowns.
    if (intake.kind == IntakeKind::Acute) {
      // An amount left to be fitted is written as the string "fit", which the reader accepts only
      // with ModelUnknowns::Allowed.
      text += "amount = " + (intake.fit_amount ? "\"fit\"" : TomlNumber(intake.amount_bq)) + "\n";
      text += "at_d = " +
              (intake.fit_time ? "{ from_d = " + TomlNumber(intake.earliest_d) +
                                     ", to_d = " + TomlNumber(intake.latest_d) + " }"
                               : TomlNumber(intake.at_d)) +
              "\n";
    } else {
      text += "rate_per_d = " + (intake.fit_amount ? "\"fit\"" : TomlNumber(intake.rate_bq_per_d)) +
              "\n";
      text += "from_d = " + TomlNumber(intake.from_d) + "\n";
      text += "to_d = " + TomlNumber(intake.to_d) + "\n";
    }
    text += "\n";
  }

  text += "[output]\ntimes_d = [";
  for (std::size_t i = 0; i < model.times_d.size(); ++i) {
    // Ten times go on each line, with a line break before indices 10, 20 and so on; e.g. 25 times
    // give lines of 10, 10 and 5.
    text += (i == 0 ? "" : i % 10 == 0 ? ",\n  " : ", ") + TomlNumber(model.times_d[i]);
  }
  text += "]\n";
  if (!model.groups.empty()) {
    text += "\n[output.groups]\n";
    for (const ChainGroup& group : model.groups) {
      // A group without weights is a plain list of names. A weighted group is an inline table with
      // weights[m] beside compartments[m], so both lists must have the same length.
      if (group.weights.empty()) {
        text += TomlKey(group.name) + " = " + StringList(group.compartments) + "\n";
        continue;
      }
      text += TomlKey(group.name) + " = {";
      for (std::size_t m = 0; m < group.compartments.size(); ++m) {
        text += std::string(m == 0 ? " " : ", ") + TomlKey(group.compartments[m]) + " = " +
                TomlNumber(group.weights[m]);
      }
      text += " }\n";
    }
  }
  return text;
}

}  // namespace zarnel
