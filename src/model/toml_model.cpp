/*
 * Turns the text of a TOML model file into a ChainModel plus a list of warnings. ParseTomlModel
 * strips a UTF-8 byte-order mark, rewrites the text as ASCII through ToAscii, parses it with
 * toml++ and hands the root table to one Reader. Reader::Read checks the table in a fixed order:
 * first each nuclide with its compartments and transfers; then, once every nuclide name is known,
 * daughters, decay cycles and birth places; then the output times, the intakes and the uncertainty
 * table. The first problem stops the read and carries its file line and key path. Warnings collect
 * in the reader and are taken at the end.
 */
#include "model/toml_model.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "model/input_limits.h"
#include "model/toml_reading.h"
#include "model/uncertainty_toml.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// Fractions (intake shares, branching) are compared with 1 this closely.
constexpr double kFractionTolerance = 1e-9;

using toml_reading::Child;
using toml_reading::InFileOrder;
using toml_reading::Item;
using toml_reading::NumberWord;
using toml_reading::Shown;
using toml_reading::TypeName;

// Holds the state of one read of one file: the file name for messages, whether unknowns are
// accepted, the warnings so far, the one intake allowed a time window, and pointers into the
// parsed document. Those pointers require the parsed table to outlive Read.
class Reader {
 public:
  Reader(std::string_view file, ModelUnknowns unknowns) : file_(file), unknowns_(unknowns) {}

  Result<ChainModel> Read(const toml::table& root);
  // Moves the collected warnings out. ParseTomlModel calls it once, after Read has finished.
  std::vector<Error> TakeWarnings() { return std::move(warnings_); }

 private:
  // The first problem with the model: the key path `path` at the node `at`.
  Error Problem(const toml::node* at, const std::string& path, const std::string& what) const {
    const int line = at ? static_cast<int>(at->source().begin.line) : 0;
    return InputProblem(file_, line, path.empty() ? what : path + ": " + what);
  }
  void Warn(const toml::node* at, const std::string& path, const std::string& what) {
    // A warning has the same file, line and path form as an error but does not stop the reading.
    warnings_.push_back(Problem(at, path, what));
  }

  // Only `allowed` keys may stand in `table`.
  Status OnlyKeys(const toml::table& table, const std::string& path,
                  std::initializer_list<std::string_view> allowed) const;
  Result<const toml::table*> Table(const toml::node& node, const std::string& path) const;
  Result<const toml::array*> Array(const toml::node& node, const std::string& path) const;
  Result<const toml::node*> Required(const toml::table& table, const std::string& path,
                                     std::string_view key) const;
  Result<std::string> String(const toml::node& node, const std::string& path) const;
  // A finite number (integer or float) between `low` and kMaxModelValue.
  Result<double> Number(const toml::node& node, const std::string& path, double low,
                        std::string_view low_words) const;
  Result<double> NonNegative(const toml::node& node, const std::string& path) const {
    return Number(node, path, 0, "negative");
  }
  // The number under `key` of `table`, which must be there.
  Result<double> RequiredNonNegative(const toml::table& table, const std::string& path,
                                     std::string_view key) const;
  // A name of a compartment, group or nuclide; `what` says which.
  Result<std::string> Name(const toml::node& node, const std::string& path, std::string_view what,
                           bool column_name) const;
  // `name` checked as Name does; `at` is where it stands.
  Result<std::string> CheckedName(std::string name, const toml::node* at, const std::string& path,
                                  std::string_view what, bool column_name) const;

  Result<ChainNuclide> ReadNuclide(const toml::table& table, const std::string& path);
  Status ReadCompartments(const toml::table& table, const std::string& path,
                          ChainNuclide& nuclide) const;
  Status ReadTransfers(const toml::node& node, const std::string& path,
                       ChainNuclide& nuclide) const;
  Status ReadDaughters(ChainModel& model) const;
  Status CheckChains(const ChainModel& model) const;
  Status ReadBirthPlaces(ChainModel& model) const;
  Status CheckBirthPlaces(const ChainModel& model) const;
  Result<ChainIntake> ReadIntake(const ChainModel& model, const toml::table& table,
                                 const std::string& path);
  Status ReadIntakeAmount(const ChainModel& model, const toml::table& table,
                          const std::string& path, ChainIntake& intake);
  Status ReadOutput(ChainModel& model, const toml::table& table, const std::string& path) const;
  Status ReadTimes(ChainModel& model, const toml::node& times, const std::string& path) const;
  Status ReadGrid(ChainModel& model, const toml::table& grid, const std::string& path) const;
  Status ReadGroups(ChainModel& model, const toml::table& groups, const std::string& path) const;
  // Warnings about compartments that look like a mistake: one named as a
  // sink is not listed in `excretion`, or one receives activity and loses
  // none but by decay.
  void WarnAboutDeadEnds(const ChainModel& model);

  Result<int> NuclideIndex(const ChainModel& model, const toml::node& node,
                           const std::string& path) const;
  Result<int> CompartmentOf(const ChainNuclide& nuclide, const std::string& name,
                            const toml::node& at, const std::string& path) const;

  // An amount or rate: a number of at least 0, or "fit" (an unknown) where
  // unknowns are allowed; `unit` names what the number would be in.
  Result<double> AmountOrFit(const toml::node& node, const std::string& path, std::string_view unit,
                             bool& fit) const;
  // The window of an unknown intake time: { from_d = ..., to_d = ... }.
  Status ReadTimeWindow(const toml::table& window, const std::string& path, ChainIntake& intake);

  std::string file_;
  // Refused makes "fit" and intake time windows errors that point to zarnel fit. Allowed accepts
  // both and also silences the warnings about intakes after the last output time.
  ModelUnknowns unknowns_;
  std::string time_window_path_;  // the intake whose time is a window, if any
  std::vector<Error> warnings_;
  // The nuclide tables, kept for the passes that need every name first.
  std::vector<const toml::table*> nuclide_tables_;
};

Status Reader::OnlyKeys(const toml::table& table, const std::string& path,
                        std::initializer_list<std::string_view> allowed) const {
  // Only the first key not in `allowed`, in file order, is reported. The message lists every
  // allowed key.
  for (auto [key, node] : InFileOrder(table)) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::string list;
    for (std::string_view name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
    return Problem(node, Child(path, key), "unknown key (the keys here are " + list + ")");
  }
  return {};
}

Result<const toml::table*> Reader::Table(const toml::node& node, const std::string& path) const {
  // The table is returned as a pointer into the parsed document; nothing is copied.
  if (const toml::table* table = node.as_table()) return table;
  return Problem(&node, path, "expected a table, found " + TypeName(node));
}

Result<const toml::array*> Reader::Array(const toml::node& node, const std::string& path) const {
  if (const toml::array* array = node.as_array()) return array;
  return Problem(&node, path, "expected an array, found " + TypeName(node));
}

Result<const toml::node*> Reader::Required(const toml::table& table, const std::string& path,
                                           std::string_view key) const {
  // A missing key has no node of its own, so the problem is placed at the line of the table that
  // should hold it.
  if (const toml::node* node = table.get(key)) return node;
  return Problem(&table, path, "the key " + std::string(key) + " is missing");
}

Result<std::string> Reader::String(const toml::node& node, const std::string& path) const {
  if (const auto* text = node.as_string()) return text->get();
  return Problem(&node, path, "expected a string, found " + TypeName(node));
}

Result<double> Reader::Number(const toml::node& node, const std::string& path, double low,
                              std::string_view low_words) const {
  double x = 0;
  // TOML integers and floats are both accepted, so 3 and 3.0 read the same.
  if (const auto* integer = node.as_integer()) {
    x = static_cast<double>(integer->get());
  } else if (const auto* real = node.as_floating_point()) {
    x = real->get();
  } else {
    return Problem(&node, path, "expected a number, found " + TypeName(node));
  }
  // TOML floats may be inf or nan. NaN would pass the range tests below, because every comparison
  // with it is false, so non-finite values are refused first.
  if (!std::isfinite(x))
    return Problem(&node, path, "the number " + NumberWord(x) + " is not finite");
  // The caller's words complete the sentence, so low 0 with "negative" turns -2 into "-2 is
  // negative".
  if (x < low) return Problem(&node, path, NumberWord(x) + " is " + std::string(low_words));
  if (x > kMaxModelValue) {
    return Problem(
        &node, path,
        NumberWord(x) + " is out of range (the limit is " + NumberWord(kMaxModelValue) + ")");
  }
  return x;
}

Result<double> Reader::RequiredNonNegative(const toml::table& table, const std::string& path,
                                           std::string_view key) const {
  Result<const toml::node*> node = Required(table, path, key);
  if (!node) return node.error();
  return NonNegative(**node, Child(path, key));
}

Result<std::string> Reader::Name(const toml::node& node, const std::string& path,
                                 std::string_view what, bool column_name) const {
  Result<std::string> name = String(node, path);
  if (!name) return name;
  return CheckedName(std::move(*name), &node, path, what, column_name);
}

Result<std::string> Reader::CheckedName(std::string name, const toml::node* at,
                                        const std::string& path, std::string_view what,
                                        bool column_name) const {
  // Names are checked in this order: empty, then ':', then control bytes, then reserved column
  // names. The first failing test gives the message.
  if (name.empty()) return Problem(at, path, "an empty " + std::string(what) + " name");
  if (name.find(':') != std::string::npos) {
    return Problem(at, path,
                   "the " + std::string(what) + " name " + Shown(name) +
                       " holds a \":\", which separates the parts of a result column name");
  }
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20, tab and line ends included, and DEL are refused. Bytes of 0x80 and above
    // pass: these are characters beyond ASCII that toml++ decodes back from the escapes ToAscii
    // wrote.
    if (byte < 0x20 || byte == 0x7f) {
      return Problem(
          at, path,
          "the " + std::string(what) + " name " + Shown(name) + " holds a control character");
    }
  }
  // Compartment and group names are checked with column_name true. Nuclide names are read with
  // false, so they may equal a reserved column name.
  if (column_name && IsReservedName(name)) {
    return Problem(at, path,
                   Shown(name) + " is the name of a result column; choose another " +
                       std::string(what) + " name");
  }
  return name;
}

Result<ChainModel> Reader::Read(const toml::table& root) {
  ChainModel model;
  // The root may hold only these five keys. title, output, intake and nuclide are checked below,
  // and uncertainty is optional.
  if (Status keys = OnlyKeys(root, "", {"title", "nuclide", "intake", "output", "uncertainty"});
      !keys) {
    return keys.error();
  }
  if (const toml::node* title = root.get("title")) {
    Result<std::string> text = String(*title, "title");
    if (!text) return text.error();
    model.title = std::move(*text);
  }

  const toml::node* nuclides = root.get("nuclide");
  if (!nuclides) {
    return Problem(nullptr, "nuclide", "no [[nuclide]]: a model needs at least one nuclide");
  }
  Result<const toml::array*> nuclide_array = Array(*nuclides, "nuclide");
  if (!nuclide_array) return nuclide_array.error();
  if ((*nuclide_array)->empty()) {
    return Problem(nuclides, "nuclide", "no [[nuclide]]: a model needs at least one nuclide");
  }
  // Each nuclide is read on its own here: compartments, sinks and transfers need no other nuclide.
  for (std::size_t i = 0; i < (*nuclide_array)->size(); ++i) {
    const std::string path = Item("nuclide", i);
    Result<const toml::table*> table = Table((**nuclide_array)[i], path);
    if (!table) return table.error();
    Result<ChainNuclide> nuclide = ReadNuclide(**table, path);
    if (!nuclide) return nuclide.error();
    // Nuclide names must be unique in the file. The message gives the index of the earlier one.
    for (std::size_t j = 0; j < model.nuclides.size(); ++j) {
      if (model.nuclides[j].name == nuclide->name) {
        return Problem((*table)->get("name"), Child(path, "name"),
                       "a second nuclide " + Shown(nuclide->name) + " (the first is nuclide[" +
                           std::to_string(j) + "])");
      }
    }
    model.nuclides.push_back(std::move(*nuclide));
    // The table is stored at the same index as its nuclide, so later passes find nuclide p's keys
    // at nuclide_tables_[p].
    nuclide_tables_.push_back(*table);
  }
  // Daughters are read only after the loop, because a daughter may be a nuclide that stands later
  // in the file.
  if (Status step = ReadDaughters(model); !step) return step.error();
  // The order of these four passes is fixed. A circle in the decay chain is refused before any
  // birth place is read, and birth places are checked only after all are read.
  if (Status step = CheckChains(model); !step) return step.error();
  if (Status step = ReadBirthPlaces(model); !step) return step.error();
  if (Status step = CheckBirthPlaces(model); !step) return step.error();

  // Output comes before the intakes, because ReadIntakeAmount compares intake times with the last
  // output time in model.times_d.
  const toml::node* output = root.get("output");
  if (!output) return Problem(nullptr, "output", "no [output] table: the output times are missing");
  Result<const toml::table*> output_table = Table(*output, "output");
  if (!output_table) return output_table.error();
  if (Status read = ReadOutput(model, **output_table, "output"); !read) return read.error();

  const toml::node* intakes = root.get("intake");
  if (!intakes) {
    return Problem(nullptr, "intake", "no [[intake]]: a model needs at least one intake");
  }
  Result<const toml::array*> intake_array = Array(*intakes, "intake");
  if (!intake_array) return intake_array.error();
  if ((*intake_array)->empty()) {
    return Problem(intakes, "intake", "no [[intake]]: a model needs at least one intake");
  }
  // Intakes keep file order. Their index in model.intakes is what an uncertainty target's intake
  // field refers to.
  for (std::size_t i = 0; i < (*intake_array)->size(); ++i) {
    const std::string path = Item("intake", i);
    Result<const toml::table*> table = Table((**intake_array)[i], path);
    if (!table) return table.error();
    Result<ChainIntake> intake = ReadIntake(model, **table, path);
    if (!intake) return intake.error();
    model.intakes.push_back(std::move(*intake));
  }
  // The uncertainty table is read last, with the finished model. Its targets are indices into the
  // nuclides, their transfers and the intakes.
  if (const toml::node* uncertainty = root.get("uncertainty")) {
    Result<ModelUncertainty> read = ReadUncertaintyTable(*uncertainty, model, file_);
    if (!read) return read.error();
    model.uncertainty = std::move(*read);
  }
  // Dead-end warnings need transfers, intakes and births all in place, so they run only on a
  // complete model.
  WarnAboutDeadEnds(model);
  return model;
}

Result<ChainNuclide> Reader::ReadNuclide(const toml::table& table, const std::string& path) {
  // born_in and daughters are accepted here but read in later passes from nuclide_tables_.
  if (Status keys = OnlyKeys(table, path,
                             {"name", "half_life_d", "stable", "daughters", "compartments",
                              "excretion", "transfers", "born_in"});
      !keys) {
    return keys.error();
  }
  ChainNuclide nuclide;
  Result<const toml::node*> name = Required(table, path, "name");
  if (!name) return name.error();
  Result<std::string> checked = Name(**name, Child(path, "name"), "nuclide", false);
  if (!checked) return checked.error();
  nuclide.name = std::move(*checked);

  const toml::node* half_life = table.get("half_life_d");
  const toml::node* stable = table.get("stable");
  bool is_stable = false;
  // stable = false is the same as no stable key, and any non-boolean value is refused.
  if (stable) {
    const auto* flag = stable->as_boolean();
    if (!flag) {
      return Problem(stable, Child(path, "stable"),
                     "expected true or false, found " + TypeName(*stable));
    }
    is_stable = flag->get();
  }
  // A stable nuclide must not give half_life_d. It is left unset here, and ReadDaughters tests a
  // half-life of 0 to tell a stable nuclide.
  if (is_stable && half_life) {
    return Problem(half_life, Child(path, "half_life_d"), "a stable nuclide has no half-life");
  }
  if (!is_stable) {
    if (!half_life) {
      return Problem(&table, path,
                     "the key half_life_d is missing (or stable = true for a stable nuclide)");
    }
    // A radioactive nuclide needs a half-life of at least kMinThalf days, and at most
    // kMaxModelValue through Number.
    Result<double> days =
        Number(*half_life, Child(path, "half_life_d"), kMinThalf,
               "not a positive number of days (the least is " + NumberWord(kMinThalf) + ")");
    if (!days) return days.error();
    nuclide.half_life_d = *days;
  }
  // Compartments and their sink flags are read before transfers, which name compartments and may
  // not leave a sink.
  if (Status read = ReadCompartments(table, path, nuclide); !read) return read.error();
  if (const toml::node* transfers = table.get("transfers")) {
    if (Status read = ReadTransfers(*transfers, Child(path, "transfers"), nuclide); !read) {
      return read.error();
    }
  }
  return nuclide;
}

Status Reader::ReadCompartments(const toml::table& table, const std::string& path,
                                ChainNuclide& nuclide) const {
  const std::string compartments_path = Child(path, "compartments");
  Result<const toml::node*> node = Required(table, path, "compartments");
  if (!node) return node.error();
  Result<const toml::array*> compartments = Array(**node, compartments_path);
  if (!compartments) return compartments.error();
  // A nuclide needs at least one compartment; an empty array is refused at its own line.
  if ((*compartments)->empty()) return Problem(*compartments, compartments_path, "no compartments");
  for (std::size_t i = 0; i < (*compartments)->size(); ++i) {
    const std::string item = Item(compartments_path, i);
    const toml::node& entry = (**compartments)[i];
    Result<std::string> name = Name(entry, item, "compartment", true);
    if (!name) return name.error();
    // Names need only be unique within one nuclide. Two nuclides may each have a "Blood".
    if (nuclide.Compartment(*name) >= 0) {
      return Problem(&entry, item,
                     "a second compartment " + Shown(*name) + " in " + Shown(nuclide.name));
    }
    nuclide.compartments.push_back(std::move(*name));
  }
  // The sink flags run parallel to compartments, index for index. All are false until excretion
  // marks some.
  nuclide.sink.assign(nuclide.compartments.size(), false);

  if (const toml::node* excretion = table.get("excretion")) {
    const std::string excretion_path = Child(path, "excretion");
    Result<const toml::array*> sinks = Array(*excretion, excretion_path);
    if (!sinks) return sinks.error();
    for (std::size_t i = 0; i < (*sinks)->size(); ++i) {
      const std::string item = Item(excretion_path, i);
      const toml::node& entry = (**sinks)[i];
      Result<std::string> sink_name = String(entry, item);
      if (!sink_name) return sink_name.error();
      // An excretion entry must name a compartment already in compartments. The name itself is not
      // checked again, since every compartment name passed Name.
      Result<int> c = CompartmentOf(nuclide, *sink_name, entry, item);
      if (!c) return c.error();
      if (nuclide.sink[*c]) {
        return Problem(&entry, item, Shown(nuclide.compartments[*c]) + " is listed twice");
      }
      nuclide.sink[*c] = true;
    }
  }
  return {};
}

Status Reader::ReadTransfers(const toml::node& node, const std::string& path,
                             ChainNuclide& nuclide) const {
  Result<const toml::array*> transfers = Array(node, path);
  if (!transfers) return transfers.error();
  // Pairs are directed, so A to B and B to A may both appear, but A to B only once.
  std::set<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < (*transfers)->size(); ++i) {
    const std::string item = Item(path, i);
    Result<const toml::array*> entry = Array((**transfers)[i], item);
    if (!entry) return entry.error();
    const toml::array& row = **entry;
    // Each transfer is a three-entry array: from, to, rate. For example ["Blood", "Liver", 0.5].
    if (row.size() != 3) {
      return Problem(&row, item,
                     "a transfer is [from, to, rate per day]; this one has " +
                         std::to_string(row.size()) + " entries");
    }
    ChainTransfer transfer;
    // Entry 0 sets from and entry 1 sets to. Both must be compartments of this same nuclide.
    for (std::size_t end = 0; end < 2; ++end) {
      Result<std::string> name = String(row[end], Item(item, end));
      if (!name) return name.error();
      Result<int> c = CompartmentOf(nuclide, *name, row[end], Item(item, end));
      if (!c) return c.error();
      (end == 0 ? transfer.from : transfer.to) = *c;
    }
    // A rate of 0 is accepted. WarnAboutDeadEnds counts only positive rates as flow.
    Result<double> rate = NonNegative(row[2], Item(item, 2));
    if (!rate) return rate.error();
    transfer.rate_per_d = *rate;
    const std::string& from = nuclide.compartments[transfer.from];
    if (transfer.from == transfer.to) {
      return Problem(&row, item, "a transfer from " + Shown(from) + " to itself");
    }
    // A transfer out of a sink is refused. A transfer into a sink is allowed, which is how
    // activity reaches excretion.
    if (nuclide.sink[transfer.from]) {
      return Problem(
          &row, item,
          "a transfer out of the excretion sink " + Shown(from) + " (sinks only receive)");
    }
    if (!pairs.insert({transfer.from, transfer.to}).second) {
      return Problem(&row, item,
                     "a second transfer from " + Shown(from) + " to " +
                         Shown(nuclide.compartments[transfer.to]) + " (give each pair once)");
    }
    nuclide.transfers.push_back(transfer);
  }
  return {};
}

Result<int> Reader::NuclideIndex(const ChainModel& model, const toml::node& node,
                                 const std::string& path) const {
  Result<std::string> name = String(node, path);
  if (!name) return name.error();
  // The index is the nuclide's position in file order. The first exact match wins, and names are
  // already unique.
  for (std::size_t i = 0; i < model.nuclides.size(); ++i) {
    if (model.nuclides[i].name == *name) return static_cast<int>(i);
  }
  std::string list;
  for (const ChainNuclide& nuclide : model.nuclides)
    list += (list.empty() ? "" : ", ") + nuclide.name;
  // The message lists every nuclide name so a misspelling can be seen.
  return Problem(&node, path,
                 "no nuclide " + Shown(*name) + " in this file (the nuclides are " + list + ")");
}

Result<int> Reader::CompartmentOf(const ChainNuclide& nuclide, const std::string& name,
                                  const toml::node& at, const std::string& path) const {
  // The returned index counts sinks too, and it indexes compartments and sink alike.
  const int c = nuclide.Compartment(name);
  if (c >= 0) return c;
  std::string list;
  for (const std::string& compartment : nuclide.compartments)
    list += (list.empty() ? "" : ", ") + compartment;
  return Problem(&at, path,
                 "no compartment " + Shown(name) + " in " + Shown(nuclide.name) +
                     " (its compartments are " + list + ")");
}

Status Reader::ReadDaughters(ChainModel& model) const {
  for (std::size_t p = 0; p < model.nuclides.size(); ++p) {
    // Nuclide p's own TOML table is read here; the key is optional.
    const toml::node* node = nuclide_tables_[p]->get("daughters");
    if (!node) continue;
    const std::string path = Child(Item("nuclide", p), "daughters");
    Result<const toml::array*> daughters = Array(*node, path);
    if (!daughters) return daughters.error();
    ChainNuclide& parent = model.nuclides[p];
    double total = 0;
    for (std::size_t i = 0; i < (*daughters)->size(); ++i) {
      const std::string item = Item(path, i);
      Result<const toml::table*> entry = Table((**daughters)[i], item);
      if (!entry) return entry.error();
      const toml::table& table = **entry;
      // Each daughter entry may hold only name and branching, and both are required.
      if (Status keys = OnlyKeys(table, item, {"name", "branching"}); !keys) return keys;
      ChainDaughter daughter;
      Result<const toml::node*> name = Required(table, item, "name");
      if (!name) return name.error();
      Result<int> index = NuclideIndex(model, **name, Child(item, "name"));
      if (!index) return index.error();
      daughter.nuclide = *index;
      Result<double> branching = RequiredNonNegative(table, item, "branching");
      if (!branching) return branching.error();
      daughter.branching = *branching;
      const ChainNuclide& child = model.nuclides[daughter.nuclide];
      // Checks run after the index lookup, so each message can use the daughter's name.
      if (daughter.nuclide == static_cast<int>(p)) {
        return Problem(&table, item, Shown(parent.name) + " cannot be its own daughter");
      }
      for (const ChainDaughter& earlier : parent.daughters) {
        if (earlier.nuclide == daughter.nuclide) {
          return Problem(&table, item, "the daughter " + Shown(child.name) + " is listed twice");
        }
      }
      // A stable daughter is refused because it has no activity. A stable parent is refused too,
      // because it never decays.
      if (child.half_life_d == 0) {
        return Problem(&table, item,
                       "the daughter " + Shown(child.name) +
                           " is stable: a stable nuclide has no activity to follow");
      }
      if (parent.half_life_d == 0) {
        return Problem(&table, item,
                       "the stable nuclide " + Shown(parent.name) + " has no daughters");
      }
      // The running total is tested after each entry. With 0.7 then 0.4, the second entry reaches
      // 1.1 and is reported at its branching key. A total below 1 is accepted.
      total += daughter.branching;
      if (total > 1 + kFractionTolerance) {
        return Problem(&table, Child(item, "branching"),
                       "the branching fractions of " + Shown(parent.name) + " add up to " +
                           NumberWord(total) + ", more than 1");
      }
      parent.daughters.push_back(daughter);
    }
  }
  return {};
}

Status Reader::CheckChains(const ChainModel& model) const {
  // The result is checked only for its length: shorter than the nuclide list means some nuclides
  // were left unplaced.
  const std::vector<int> order = ParentsFirstOrder(model);
  if (order.size() == model.nuclides.size()) return {};
  // Every nuclide left out lies on a cycle or below one; name one on a cycle
  // by walking from a left-out nuclide through left-out daughters.
  std::vector<bool> placed(model.nuclides.size(), false);
  for (int i : order) placed[i] = true;
  // The walk starts at the first nuclide, in file order, that the order left out.
  int start = 0;
  while (placed[start]) ++start;
  std::vector<int> walk;
  std::vector<int> seen_at(model.nuclides.size(), -1);
  int at = start;
  // From each nuclide the walk follows its first left-out daughter and stops on reaching a nuclide
  // it has already seen. With B to C to B, the walk is B, C, then B again.
  while (seen_at[at] < 0) {
    seen_at[at] = static_cast<int>(walk.size());
    walk.push_back(at);
    for (const ChainDaughter& daughter : model.nuclides[at].daughters) {
      if (!placed[daughter.nuclide]) {
        at = daughter.nuclide;
        break;
      }
    }
  }
  // Only the part of the walk from the first visit of the repeated nuclide is named. In the
  // example this gives "B -> C -> B".
  std::string cycle;
  for (std::size_t k = seen_at[at]; k < walk.size(); ++k)
    cycle += model.nuclides[walk[k]].name + " -> ";
  cycle += model.nuclides[at].name;
  // The problem is placed at the daughters array of the nuclide where the walk closed.
  return Problem(nuclide_tables_[at]->get("daughters"), Child(Item("nuclide", at), "daughters"),
                 "the decay chain runs in a circle: " + cycle);
}

Status Reader::ReadBirthPlaces(ChainModel& model) const {
  for (std::size_t d = 0; d < model.nuclides.size(); ++d) {
    const toml::node* node = nuclide_tables_[d]->get("born_in");
    if (!node) continue;
    const std::string path = Child(Item("nuclide", d), "born_in");
    Result<const toml::table*> entry = Table(*node, path);
    if (!entry) return entry.error();
    const toml::table& table = **entry;
    ChainNuclide& daughter = model.nuclides[d];
    // Every nuclide that lists d among its daughters counts as a parent.
    std::vector<const ChainNuclide*> parents;
    for (const ChainNuclide& nuclide : model.nuclides) {
      for (const ChainDaughter& link : nuclide.daughters) {
        if (link.nuclide == static_cast<int>(d)) parents.push_back(&nuclide);
      }
    }
    // An empty born_in table on a nuclide without parents is accepted. A non-empty one is refused.
    if (parents.empty() && !table.empty()) {
      return Problem(&table, path,
                     Shown(daughter.name) + " is no nuclide's daughter, so nothing is born in it");
    }
    // Each key is a parent compartment name and its value is the daughter compartment that takes
    // births there. For example, { Bone = "Blood" }.
    for (auto [key, value] : InFileOrder(table)) {
      const std::string item = Child(path, key);
      const std::string parent_compartment(key);
      bool known = false;
      // The key only has to be a non-sink compartment of one of the parents, not of all of them.
      for (const ChainNuclide* parent : parents) {
        const int c = parent->Compartment(parent_compartment);
        known = known || (c >= 0 && !parent->sink[c]);
      }
      if (!known) {
        return Problem(value, item,
                       "no parent of " + Shown(daughter.name) + " has a compartment " +
                           Shown(parent_compartment) + " that is not an excretion sink");
      }
      // If the daughter has a compartment with that name, births there go to it by name, so
      // born_in may not redirect it.
      if (daughter.Compartment(parent_compartment) >= 0) {
        return Problem(value, item,
                       Shown(daughter.name) + " has a compartment " + Shown(parent_compartment) +
                           " of its own, where daughters born there go; born_in is for the "
                           "parent compartments it lacks");
      }
      Result<std::string> name = String(*value, item);
      if (!name) return name.error();
      Result<int> c = CompartmentOf(daughter, *name, *value, item);
      if (!c) return c.error();
      // The target must be a body compartment of the daughter, not a sink.
      if (daughter.sink[*c]) {
        return Problem(value, item,
                       "a daughter cannot be born into the excretion sink " +
                           Shown(daughter.compartments[*c]));
      }
      daughter.born_in.push_back({parent_compartment, *c});
    }
  }
  return {};
}

Status Reader::CheckBirthPlaces(const ChainModel& model) const {
  // Every parent-daughter link is checked against every non-sink compartment of the parent, so no
  // birth is left without a place.
  for (std::size_t p = 0; p < model.nuclides.size(); ++p) {
    const ChainNuclide& parent = model.nuclides[p];
    for (std::size_t i = 0; i < parent.daughters.size(); ++i) {
      const ChainNuclide& daughter = model.nuclides[parent.daughters[i].nuclide];
      const std::string path = Item(Child(Item("nuclide", p), "daughters"), i);
      // ReadDaughters has read this array.
      const toml::node* at = &(*nuclide_tables_[p]->get("daughters")->as_array())[i];
      for (std::size_t c = 0; c < parent.compartments.size(); ++c) {
        if (parent.sink[c]) continue;  // sinks produce no daughters
        const std::string& name = parent.compartments[c];
        // For example, parent compartments Blood, Bone and a sink Urine, with a daughter that has
        // its own Blood and a born_in naming Bone: Blood and Bone each find a place, and Urine is
        // skipped.
        const int born = daughter.BirthCompartment(name);
        if (born < 0) {
          return Problem(at, path,
                         Shown(daughter.name) + " born in " + Shown(parent.name) +
                             "'s compartment " + Shown(name) +
                             " has no place: " + Shown(daughter.name) + " has no compartment " +
                             Shown(name) + " and its born_in does not name one");
        }
        if (daughter.sink[born]) {
          return Problem(at, path,
                         Shown(daughter.name) + " born in " + Shown(parent.name) +
                             "'s compartment " + Shown(name) + " would go to " +
                             Shown(daughter.name) +
                             "'s excretion sink of that name; map it with born_in");
        }
      }
    }
  }
  return {};
}

Result<ChainIntake> Reader::ReadIntake(const ChainModel& model, const toml::table& table,
                                       const std::string& path) {
  // Acute and constant keys are allowed together here; ReadIntakeAmount refuses the mix.
  if (Status keys =
          OnlyKeys(table, path,
                   {"nuclide", "route", "into", "amount", "at_d", "rate_per_d", "from_d", "to_d"});
      !keys) {
    return keys.error();
  }
  ChainIntake intake;
  // The line of the intake's table is recorded with the intake.
  intake.line = static_cast<int>(table.source().begin.line);
  Result<const toml::node*> nuclide_node = Required(table, path, "nuclide");
  if (!nuclide_node) return nuclide_node.error();
  Result<int> index = NuclideIndex(model, **nuclide_node, Child(path, "nuclide"));
  if (!index) return index.error();
  intake.nuclide = *index;
  // route is optional, but if it is given it must be a non-empty string.
  if (const toml::node* route = table.get("route")) {
    // Free text, compared exactly with the routes of a dose coefficient table.
    Result<std::string> text = String(*route, Child(path, "route"));
    if (!text) return text.error();
    if (text->empty()) return Problem(route, Child(path, "route"), "an empty route");
    intake.route = std::move(*text);
  }
  // into names compartments of this intake's nuclide only, so it is looked up after the nuclide
  // index.
  const ChainNuclide& nuclide = model.nuclides[intake.nuclide];

  const std::string into_path = Child(path, "into");
  Result<const toml::node*> into_node = Required(table, path, "into");
  if (!into_node) return into_node.error();
  Result<const toml::table*> into = Table(**into_node, into_path);
  if (!into) return into.error();
  if ((*into)->empty()) return Problem(*into, into_path, "no compartment to take the intake");
  double total = 0;
  // Shares keep file order. Their index in `into` is what an uncertainty target's share field
  // refers to.
  for (auto [key, value] : InFileOrder(**into)) {
    const std::string item = Child(into_path, key);
    ChainIntake::Share share;
    Result<int> c = CompartmentOf(nuclide, std::string(key), *value, item);
    if (!c) return c.error();
    share.compartment = *c;
    Result<double> fraction = NonNegative(*value, item);
    if (!fraction) return fraction.error();
    share.fraction = *fraction;
    // A single share above 1 is an error. A total away from 1 is only a warning: for example, Lung
    // 0.6 with Gut 0.3 gives 0.9 and reads on.
    if (share.fraction > 1 + kFractionTolerance) return Problem(value, item, "a fraction above 1");
    total += share.fraction;
    intake.into.push_back(share);
  }
  if (std::fabs(total - 1) > kFractionTolerance) {
    Warn(*into, into_path,
         "the fractions of the intake add up to " + NumberWord(total) + ", not 1");
  }
  if (Status read = ReadIntakeAmount(model, table, path, intake); !read) return read.error();
  return intake;
}

Status Reader::ReadIntakeAmount(const ChainModel& model, const toml::table& table,
                                const std::string& path, ChainIntake& intake) {
  // The kind follows which keys appear. to_d alone makes a constant intake, and then rate_per_d is
  // reported missing.
  const bool acute = table.contains("amount") || table.contains("at_d");
  const bool constant =
      table.contains("rate_per_d") || table.contains("from_d") || table.contains("to_d");
  if (acute && constant) {
    return Problem(&table, path,
                   "an intake is acute (amount, at_d) or constant (rate_per_d, from_d, to_d), "
                   "not both");
  }
  if (!acute && !constant) {
    return Problem(&table, path,
                   "the intake needs amount (acute) or rate_per_d and to_d (constant)");
  }
  // The output times play no part in a fit, so only a model read to be
  // solved is warned about intakes after them.
  const double last_output = unknowns_ == ModelUnknowns::Allowed
                                 ? std::numeric_limits<double>::infinity()
                             : model.times_d.empty() ? 0
                                                     : model.times_d.back();
  // An acute intake requires amount; at_d is optional and may be a number or a time window.
  if (acute) {
    intake.kind = IntakeKind::Acute;
    Result<const toml::node*> amount_node = Required(table, path, "amount");
    if (!amount_node) return amount_node.error();
    Result<double> amount =
        AmountOrFit(**amount_node, Child(path, "amount"), "Bq", intake.fit_amount);
    if (!amount) return amount.error();
    intake.amount_bq = *amount;
    if (const toml::node* at = table.get("at_d")) {
      // A table under at_d is a window for an unknown time. The amount has already been read, so
      // ReadTimeWindow can test fit_amount.
      if (const toml::table* window = at->as_table()) {
        if (Status read = ReadTimeWindow(*window, Child(path, "at_d"), intake); !read) return read;
      } else {
        Result<double> at_d = NonNegative(*at, Child(path, "at_d"));
        if (!at_d) return at_d.error();
        intake.at_d = *at_d;
      }
    }
    // An intake with an unknown time is not compared with the output times. Under Allowed,
    // last_output is infinite, so no intake warns.
    if (!intake.fit_time && intake.at_d > last_output) {
      Warn(&table, path,
           "the intake at " + NumberWord(intake.at_d) + " d comes after the last output time (" +
               NumberWord(last_output) + " d)");
    }
    return {};
  }
  // A constant intake requires rate_per_d and to_d; from_d is optional.
  intake.kind = IntakeKind::Constant;
  Result<const toml::node*> rate_node = Required(table, path, "rate_per_d");
  if (!rate_node) return rate_node.error();
  Result<double> rate =
      AmountOrFit(**rate_node, Child(path, "rate_per_d"), "Bq/d", intake.fit_amount);
  if (!rate) return rate.error();
  intake.rate_bq_per_d = *rate;
  if (const toml::node* from = table.get("from_d")) {
    Result<double> from_d = NonNegative(*from, Child(path, "from_d"));
    if (!from_d) return from_d.error();
    intake.from_d = *from_d;
  }
  Result<const toml::node*> to = Required(table, path, "to_d");
  if (!to) return to.error();
  Result<double> to_d = NonNegative(**to, Child(path, "to_d"));
  if (!to_d) return to_d.error();
  intake.to_d = *to_d;
  // to_d must be strictly later than from_d, so from 10 to 10 is refused.
  if (!(intake.to_d > intake.from_d)) {
    return Problem(*to, Child(path, "to_d"),
                   "to_d (" + NumberWord(intake.to_d) + ") must come after from_d (" +
                       NumberWord(intake.from_d) + ")");
  }
  // The test is >=, so a constant intake starting exactly at the last output time warns. An acute
  // intake warns only if strictly after it.
  if (intake.from_d >= last_output) {
    Warn(&table, path,
         "the intake from " + NumberWord(intake.from_d) +
             " d begins at or after the last output time (" + NumberWord(last_output) + " d)");
  }
  return {};
}

Result<double> Reader::AmountOrFit(const toml::node& node, const std::string& path,
                                   std::string_view unit, bool& fit) const {
  const auto* text = node.as_string();
  // A non-string goes the number path, with the same limits as any other non-negative number.
  if (!text) return NonNegative(node, path);
  if (text->get() != "fit") {
    return Problem(&node, path,
                   "expected a number (" + std::string(unit) + ") or \"fit\", found the string " +
                       Shown(text->get()));
  }
  if (unknowns_ == ModelUnknowns::Refused) {
    return Problem(&node, path,
                   "\"fit\" leaves the intake unknown, and only zarnel fit estimates it; give a "
                   "number (" +
                       std::string(unit) + ") here, or run zarnel fit and use its --fitted-model");
  }
  // The fit flag is set through the reference, and the amount read as 0.
  fit = true;
  return 0.0;
}

Status Reader::ReadTimeWindow(const toml::table& window, const std::string& path,
                              ChainIntake& intake) {
  // Under Refused, any window is an error before its contents are checked.
  if (unknowns_ == ModelUnknowns::Refused) {
    return Problem(&window, path,
                   "a time window leaves the intake time unknown, and only zarnel fit estimates "
                   "it; give the time in days here, or run zarnel fit and use its --fitted-model");
  }
  if (Status keys = OnlyKeys(window, path, {"from_d", "to_d"}); !keys) return keys;
  constexpr std::string_view kBeyond = "out of range";
  Result<const toml::node*> from = Required(window, path, "from_d");
  if (!from) return from.error();
  Result<const toml::node*> to = Required(window, path, "to_d");
  if (!to) return to.error();
  // Window bounds may be negative, down to -kMaxModelValue, so a time before the origin can be
  // estimated. For example, from_d = -30, to_d = -1.
  Result<double> earliest = Number(**from, Child(path, "from_d"), -kMaxModelValue, kBeyond);
  if (!earliest) return earliest.error();
  Result<double> latest = Number(**to, Child(path, "to_d"), -kMaxModelValue, kBeyond);
  if (!latest) return latest.error();
  intake.earliest_d = *earliest;
  intake.latest_d = *latest;
  if (!(intake.latest_d > intake.earliest_d)) {
    return Problem(*to, Child(path, "to_d"),
                   "to_d (" + NumberWord(intake.latest_d) + ") must come after from_d (" +
                       NumberWord(intake.earliest_d) + ")");
  }
  // This relies on amount being read before at_d in ReadIntakeAmount, so fit_amount is already
  // known.
  if (!intake.fit_amount) {
    return Problem(&window, path, "an intake whose time is unknown needs amount = \"fit\" too");
  }
  // Only one intake per file may have an unknown time. The first one's path is kept to name it in
  // the message.
  if (!time_window_path_.empty()) {
    return Problem(&window, path,
                   "a second intake with an unknown time (the first is " + time_window_path_ +
                       "); at most one intake time can be estimated");
  }
  // The text before the last '.' is kept, which drops the at_d part from the path.
  time_window_path_ = path.substr(0, path.rfind('.'));
  intake.fit_time = true;
  // at_d starts at the window's earliest time.
  intake.at_d = intake.earliest_d;
  return {};
}

Status Reader::ReadOutput(ChainModel& model, const toml::table& table,
                          const std::string& path) const {
  // Exactly one of times_d or grid must be given. Groups are optional and read after the times.
  if (Status keys = OnlyKeys(table, path, {"times_d", "grid", "groups"}); !keys) return keys;
  const toml::node* times = table.get("times_d");
  const toml::node* grid = table.get("grid");
  if (times && grid) return Problem(grid, Child(path, "grid"), "give times_d or grid, not both");
  if (!times && !grid) {
    return Problem(&table, path, "the output times are missing: give times_d or grid");
  }
  if (times) {
    if (Status read = ReadTimes(model, *times, Child(path, "times_d")); !read) return read;
  } else {
    Result<const toml::table*> grid_table = Table(*grid, Child(path, "grid"));
    if (!grid_table) return grid_table.error();
    if (Status read = ReadGrid(model, **grid_table, Child(path, "grid")); !read) return read;
  }
  if (const toml::node* groups = table.get("groups")) {
    Result<const toml::table*> groups_table = Table(*groups, Child(path, "groups"));
    if (!groups_table) return groups_table.error();
    return ReadGroups(model, **groups_table, Child(path, "groups"));
  }
  return {};
}

Status Reader::ReadTimes(ChainModel& model, const toml::node& times,
                         const std::string& path) const {
  Result<const toml::array*> list = Array(times, path);
  if (!list) return list.error();
  // An empty list is refused at its own line.
  if ((*list)->empty()) return Problem(*list, path, "no output times");
  model.times_d.reserve((*list)->size());
  for (std::size_t i = 0; i < (*list)->size(); ++i) {
    const std::string item = Item(path, i);
    const toml::node& entry = (**list)[i];
    Result<double> t = Number(entry, item, 0, "negative");
    if (!t) return t.error();
    // 0 is refused because the results already hold a row at time 0.
    if (*t == 0) {
      return Problem(&entry, item, "the output time 0: the results always begin with a row at 0");
    }
    // Times must rise strictly, so [1, 1] and [2, 1] are both refused at the second entry.
    if (!model.times_d.empty() && !(*t > model.times_d.back())) {
      return Problem(&entry, item,
                     "the output time " + NumberWord(*t) + " does not come after " +
                         NumberWord(model.times_d.back()) + " (times must increase)");
    }
    model.times_d.push_back(*t);
  }
  return {};
}

Status Reader::ReadGrid(ChainModel& model, const toml::table& grid, const std::string& path) const {
  if (Status keys = OnlyKeys(grid, path, {"from_d", "to_d", "per_decade"}); !keys) return keys;
  Result<const toml::node*> from_node = Required(grid, path, "from_d");
  if (!from_node) return from_node.error();
  Result<double> from = Number(**from_node, Child(path, "from_d"), 0, "negative");
  if (!from) return from.error();
  // A grid spaced in powers of ten needs a positive start.
  if (*from == 0) {
    return Problem(*from_node, Child(path, "from_d"), "a logarithmic grid cannot start at 0");
  }
  Result<const toml::node*> to_node = Required(grid, path, "to_d");
  if (!to_node) return to_node.error();
  Result<double> to = Number(**to_node, Child(path, "to_d"), 0, "negative");
  if (!to) return to.error();
  if (!(*to > *from)) {
    return Problem(
        *to_node, Child(path, "to_d"),
        "to_d (" + NumberWord(*to) + ") must be above from_d (" + NumberWord(*from) + ")");
  }
  Result<const toml::node*> per_decade_node = Required(grid, path, "per_decade");
  if (!per_decade_node) return per_decade_node.error();
  // per_decade must be a TOML integer, so 2.0 is refused.
  const auto* per_decade_value = (*per_decade_node)->as_integer();
  if (!per_decade_value) {
    return Problem(*per_decade_node, Child(path, "per_decade"),
                   "expected a whole number, found " + TypeName(**per_decade_node));
  }
  const std::int64_t per_decade = per_decade_value->get();
  if (per_decade < 1) {
    return Problem(*per_decade_node, Child(path, "per_decade"), "at least 1 time per decade");
  }
  const double decades = std::log10(*to / *from);
  // The product estimates the size of the grid before it is built. For example, 10 per decade from
  // 1 to 1e6 gives 60.
  if (static_cast<double>(per_decade) * decades > kMaxGridTimes) {
    return Problem(&grid, path,
                   "the grid would have more than " + std::to_string(kMaxGridTimes) +
                       " times; write a longer list out as times_d");
  }
  // t_k = from * 10^(k / per_decade) up to to_d (relative slack 1e-12 so that
  // an end on a grid point is not lost to rounding), then to_d itself.
  constexpr double kSlack = 1e-12;
  // From 1 to 100 at 2 per decade, the loop gives 1, 3.162, 10, 31.62 and 100, then stops at
  // 316.2.
  for (std::int64_t k = 0;; ++k) {
    const double t =
        *from * std::pow(10.0, static_cast<double>(k) / static_cast<double>(per_decade));
    if (t > *to * (1 + kSlack)) break;
    // A point inside the slack but above to_d is written as to_d exactly.
    model.times_d.push_back(std::min(t, *to));
  }
  // When the last grid point falls short, to_d is added. From 1 to 50 at 1 per decade gives 1, 10,
  // 50.
  if (model.times_d.back() < *to) model.times_d.push_back(*to);
  return {};
}

Status Reader::ReadGroups(ChainModel& model, const toml::table& groups,
                          const std::string& path) const {
  for (auto [key, value] : InFileOrder(groups)) {
    const std::string item = Child(path, key);
    ChainGroup group;
    // The group name is the key of the groups table. It is checked as a column name, as a
    // compartment name is.
    Result<std::string> name = CheckedName(std::string(key), value, item, "group", true);
    if (!name) return name.error();
    group.name = std::move(*name);
    // A group may not share a name with any compartment of any nuclide.
    for (const ChainNuclide& nuclide : model.nuclides) {
      if (nuclide.Compartment(group.name) >= 0) {
        return Problem(value, item,
                       "the group " + Shown(group.name) + " has the name of a compartment of " +
                           Shown(nuclide.name));
      }
    }
    // A list of compartments (weight 1 each) or a table of weights.
    auto add = [&](std::string member, const toml::node* at, const std::string& member_path,
                   double weight) -> Status {
      // A member only has to be a compartment of at least one nuclide.
      bool known = false;
      for (const ChainNuclide& nuclide : model.nuclides)
        known = known || nuclide.Compartment(member) >= 0;
      if (!known) return Problem(at, member_path, "no nuclide has a compartment " + Shown(member));
      // Membership is tested by name, so the same compartment name may not appear twice in one
      // group.
      if (std::find(group.compartments.begin(), group.compartments.end(), member) !=
          group.compartments.end()) {
        return Problem(at, member_path, Shown(member) + " is listed twice");
      }
      group.compartments.push_back(std::move(member));
      group.weights.push_back(weight);
      return {};
    };
    // The table form gives each member its own weight, at least 0. The array form gives every
    // member a weight of 1.
    if (const toml::table* weighted = value->as_table()) {
      if (weighted->empty()) return Problem(value, item, "a group without compartments");
      for (auto [member, weight] : InFileOrder(*weighted)) {
        const std::string member_path = Child(item, member);
        Result<double> number = NonNegative(*weight, member_path);
        if (!number) return number.error();
        if (Status added = add(std::string(member), weight, member_path, *number); !added) {
          return added.error();
        }
      }
    } else {
      // Any value that is neither table nor array is refused, with its TOML type named.
      if (!value->is_array()) {
        return Problem(
            value, item,
            "expected a list of compartments or a table of weights, found " + TypeName(*value));
      }
      const toml::array& members = *value->as_array();
      if (members.empty()) return Problem(value, item, "a group without compartments");
      for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string member_path = Item(item, i);
        Result<std::string> member = String(members[i], member_path);
        if (!member) return member.error();
        if (Status added = add(std::move(*member), &members[i], member_path, 1.0); !added) {
          return added.error();
        }
      }
    }
    // Weights of 1 throughout are the plain sum.
    if (std::all_of(group.weights.begin(), group.weights.end(), [](double w) { return w == 1; })) {
      group.weights.clear();
    }
    model.groups.push_back(std::move(group));
  }
  return {};
}

void Reader::WarnAboutDeadEnds(const ChainModel& model) {
  // What each compartment receives: transfers, intakes and births.
  std::vector<std::vector<bool>> receives(model.nuclides.size());
  // A transfer marks its destination as receiving only when its rate is above 0.
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    receives[n].assign(nuclide.compartments.size(), false);
    for (const ChainTransfer& transfer : nuclide.transfers) {
      if (transfer.rate_per_d > 0) receives[n][static_cast<std::size_t>(transfer.to)] = true;
    }
  }
  // An intake marks each compartment that takes a positive fraction.
  for (const ChainIntake& intake : model.intakes) {
    for (const ChainIntake::Share& share : intake.into) {
      if (share.fraction > 0) {
        receives[static_cast<std::size_t>(intake.nuclide)]
                [static_cast<std::size_t>(share.compartment)] = true;
      }
    }
  }
  // Births count only from radioactive parents, only with positive branching, and only from
  // non-sink compartments. They go to whatever compartment BirthCompartment gives the daughter.
  for (const ChainNuclide& parent : model.nuclides) {
    if (parent.DecayConstant() == 0) continue;
    for (const ChainDaughter& daughter : parent.daughters) {
      if (daughter.branching == 0) continue;
      const ChainNuclide& child = model.nuclides[static_cast<std::size_t>(daughter.nuclide)];
      for (std::size_t c = 0; c < parent.compartments.size(); ++c) {
        if (parent.sink[c]) continue;
        const int born = child.BirthCompartment(parent.compartments[c]);
        if (born >= 0) {
          receives[static_cast<std::size_t>(daughter.nuclide)][static_cast<std::size_t>(born)] =
              true;
        }
      }
    }
  }
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    const std::string path = Child(Item("nuclide", n), "compartments");
    // The compartments array was required by ReadCompartments. It is used only to give each
    // warning the line of its entry.
    const toml::array* names = nuclide_tables_[n]->get("compartments")->as_array();
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      // Sinks are excluded: they are meant only to receive.
      if (nuclide.sink[c]) continue;
      const std::string& name = nuclide.compartments[c];
      const std::string item = Item(path, c);
      const toml::node* at = names ? names->get(c) : nullptr;
      const std::string lower = LowerCase(name);
      // A compartment named like excreta but not listed in excretion gets this warning only. The
      // continue skips the dead-end test for it.
      if (IsUrineName(name) || IsFecesName(name) || lower == "excreta") {
        Warn(at, item,
             Shown(name) + " of " + Shown(nuclide.name) +
                 " is not listed in excretion, so it counts as a body compartment (it decays, "
                 "and has no flow or 24-hour columns); list it in excretion if it collects "
                 "excreta");
        continue;
      }
      // A compartment that receives nothing cannot be a dead end.
      if (!receives[n][c]) continue;
      bool loses = false;
      for (const ChainTransfer& transfer : nuclide.transfers) {
        // Only a transfer with a positive rate out of c counts as a loss.
        loses = loses || (static_cast<std::size_t>(transfer.from) == c && transfer.rate_per_d > 0);
      }
      if (!loses) {
        Warn(at, item,
             Shown(name) + " of " + Shown(nuclide.name) +
                 " receives activity but has no transfer out: it loses activity only by decay "
                 "(a missing transfer, or a sink to list in excretion?)");
      }
    }
  }
}

// The next UTF-8 character of `text` at `i`: its code point and length;
// length 0 for a byte sequence that is not UTF-8 (overlong forms and
// surrogates included).
std::pair<char32_t, std::size_t> NextUtf8(std::string_view text, std::size_t i) {
  // Reading past the end yields 0. That fails the continuation test, so a sequence cut off at the
  // end returns length 0.
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(k < text.size() ? text[k] : 0);
  };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return {lead, 1};
  // C0 and C1 could only start overlong two-byte forms, and F5 and above would lie beyond
  // 0x10FFFF. A bare continuation byte falls to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, c = lead & 0x07;
  else
    return {0, 0};
  // Each continuation byte adds 6 bits. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, length
  // 2.
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Each entry is the least code point a sequence of that length may encode. E0 80 80 decodes to
  // 0, below 0x800, and is refused as overlong.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Beyond 0x10FFFF or in D800..DFFF the sequence is refused; those are surrogates and are not
  // characters.
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

// The text as toml++ gets it: pure ASCII, with the same lines. Characters
// beyond ASCII in basic strings (and quoted keys) become \u or \U escapes,
// which mean the same; in comments they become "?". Elsewhere TOML does not
// allow them, and in literal strings they cannot be escaped: such a text is
// refused, as is one that is not UTF-8. toml++ 3.3 meets some characters
// beyond ASCII with undefined behaviour (an "unreachable" branch of its
// whitespace test); it never sees one this way.
Result<std::string> ToAscii(std::string_view text, std::string_view file) {
  const std::size_t n = text.size();
  int line = 1;
  // Problems carry the line counted so far, which matches the line toml++ would give, because only
  // line-end bytes move it.
  auto refuse = [&](const std::string& what) {
    return InputProblem(std::string(file), line, "not a valid TOML file: " + what);
  };
  auto starts = [&](std::size_t i, std::string_view what) {
    return text.substr(i, what.size()) == what;
  };
  // The state says where in TOML the scan stands. It changes only on ASCII bytes, since every
  // delimiter is ASCII.
  enum class In { Text, Comment, Basic, MultiBasic, Literal, MultiLiteral } in = In::Text;
  std::string ascii;
  ascii.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const auto [code, length] = NextUtf8(text, i);
      // Text that is not UTF-8 is refused with its line.
      if (length == 0) return refuse("a byte sequence that is not UTF-8");
      char escape[16];
      switch (in) {
        case In::Comment:
          // A comment gets one '?' per character, not per byte, and nothing in the comment reaches
          // the model.
          ascii += '?';
          break;
        case In::Basic:
        case In::MultiBasic:
          std::snprintf(escape, sizeof escape, code > 0xFFFF ? "\\U%08X" : "\\u%04X",
                        static_cast<unsigned>(code));
          ascii += escape;
          break;
        case In::Literal:
        case In::MultiLiteral:
          // Literal strings have no escapes, so no ASCII form means the same.
          return refuse(
              "a character beyond ASCII in a literal ('...') string; use a \"...\" string");
        case In::Text:
          // Bare keys and values may hold only ASCII, so such a character is refused with advice
          // to quote the key.
          return refuse(
              "a character beyond ASCII outside a string or comment (quote a key that holds one)");
      }
      i += length;
      continue;
    }
    // take is the number of bytes the state machine consumes at once, copied unchanged below.
    std::size_t take = 1;
    switch (in) {
      case In::Text:
        // Triple quotes are tested before single ones, so """ opens a multi-line string, not an
        // empty one.
        if (c == '#') {
          in = In::Comment;
        } else if (starts(i, "\"\"\"")) {
          in = In::MultiBasic, take = 3;
        } else if (starts(i, "'''")) {
          in = In::MultiLiteral, take = 3;
        } else if (c == '"') {
          in = In::Basic;
        } else if (c == '\'') {
          in = In::Literal;
        }
        break;
      case In::Comment:
        if (c == '\n') in = In::Text;
        break;
      case In::Basic:
      case In::MultiBasic:
        // An escape is consumed as two bytes, so \" does not close the string.
        if (c == '\\' && i + 1 < n) {
          // After a backslash, a character beyond ASCII would be copied raw as the second byte, so
          // it is refused.
          if (static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return refuse("a backslash before a character beyond ASCII");
          take = 2;
        } else if (in == In::Basic && (c == '"' || c == '\n')) {
          in = In::Text;
        } else if (in == In::MultiBasic && starts(i, "\"\"\"")) {
          // Up to two more quotes belong to the string.
          take = 3;
          while (take < 5 && i + take < n && text[i + take] == '"') ++take;
          in = In::Text;
        }
        break;
      case In::Literal:
        // A literal string likewise ends at its quote or at a line end.
        if (c == '\'' || c == '\n') in = In::Text;
        break;
      case In::MultiLiteral:
        if (starts(i, "'''")) {
          take = 3;
          while (take < 5 && i + take < n && text[i + take] == '\'') ++take;
          in = In::Text;
        }
        break;
    }
    // Bytes are copied one by one, counting line ends, and never past the end of the text.
    for (std::size_t k = 0; k < take && i + k < n; ++k) {
      if (text[i + k] == '\n') ++line;
      ascii += text[i + k];
    }
    i += take;
  }
  return ascii;
}

}  // namespace

Result<TomlModel> ParseTomlModel(std::string_view text, std::string_view file,
                                 ModelUnknowns unknowns) {
  // The byte-order mark that some editors put at the start of a UTF-8 file
  // says nothing about it; TOML files may begin with one.
  constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
  // Only a mark at the very start is removed. One elsewhere is a character beyond ASCII outside a
  // string and is refused.
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  Result<std::string> ascii = ToAscii(text, file);
  if (!ascii) return ascii.error();
  // The ASCII text keeps every line break, so toml++'s line numbers match the user's file.
  toml::parse_result parsed = toml::parse(*ascii, file);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    // A parse error is reported with the same "not a valid TOML file" opening that ToAscii uses.
    return InputProblem(std::string(file), static_cast<int>(error.source().begin.line),
                        "not a valid TOML file: " + std::string(error.description()));
  }
  // The reader's nuclide table pointers point into `parsed`, which stays alive until Read returns.
  Reader reader(file, unknowns);
  Result<ChainModel> model = reader.Read(parsed.table());
  if (!model) return model.error();
  // Warnings are taken only after a successful read. A failed read returns its error alone.
  return TomlModel{std::move(*model), reader.TakeWarnings()};
}

}  // namespace zarnel
