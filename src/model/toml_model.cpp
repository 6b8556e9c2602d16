#include "model/toml_model.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "model/input_limits.h"

namespace zarnel {

namespace {

// Fractions (intake shares, branching) are compared with 1 this closely.
constexpr double kFractionTolerance = 1e-9;

// The reader stops at the first error by throwing this; ParseTomlModel
// turns it into the result.
struct Rejected {
  InputError error;
};

// A name as it appears in a message: in double quotes, control bytes shown
// as \xNN so that a message stays one readable line.
std::string Shown(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// A key as it is written in a key path: bare when it can be, else quoted.
std::string PathKey(std::string_view key) {
  bool bare = !key.empty();
  for (char c : key) {
    bare = bare && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-');
  }
  return bare ? std::string(key) : Shown(key);
}

std::string Child(const std::string& path, std::string_view key) {
  return path.empty() ? PathKey(key) : path + "." + PathKey(key);
}

std::string Item(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Numbers in messages: the shortest text that reads back the same.
std::string NumberWord(double x) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

// The entries of a table in the order they stand in the file.
std::vector<std::pair<std::string_view, const toml::node*>> InFileOrder(const toml::table& table) {
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(key.str(), &node);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position pa = a.second->source().begin;
    const toml::source_position pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

class Reader {
 public:
  explicit Reader(std::string_view file) : file_(file) {}

  ChainModel Read(const toml::table& root);
  std::vector<InputError> TakeWarnings() { return std::move(warnings_); }

 private:
  [[noreturn]] void Fail(const toml::node* at, const std::string& path,
                         const std::string& what) const {
    throw Rejected{Problem(at, path, what)};
  }
  void Warn(const toml::node* at, const std::string& path, const std::string& what) {
    warnings_.push_back(Problem(at, path, what));
  }
  InputError Problem(const toml::node* at, const std::string& path, const std::string& what) const {
    const int line = at ? static_cast<int>(at->source().begin.line) : 0;
    return InputError{file_, line, path.empty() ? what : path + ": " + what};
  }

  // Only `allowed` keys may stand in `table`.
  void OnlyKeys(const toml::table& table, const std::string& path,
                std::initializer_list<std::string_view> allowed) const;
  const toml::table& Table(const toml::node& node, const std::string& path) const;
  const toml::array& Array(const toml::node& node, const std::string& path) const;
  const toml::node& Required(const toml::table& table, const std::string& path,
                             std::string_view key) const;
  std::string String(const toml::node& node, const std::string& path) const;
  // A finite number (integer or float) between `low` and kMaxModelValue.
  double Number(const toml::node& node, const std::string& path, double low,
                std::string_view low_words) const;
  double NonNegative(const toml::node& node, const std::string& path) const {
    return Number(node, path, 0, "negative");
  }
  // A name of a compartment, group or nuclide; `what` says which.
  std::string Name(const toml::node& node, const std::string& path, std::string_view what,
                   bool column_name) const;
  // `name` checked as Name does; `at` is where it stands.
  std::string CheckedName(std::string name, const toml::node* at, const std::string& path,
                          std::string_view what, bool column_name) const;

  void ReadNuclide(const toml::table& table, const std::string& path, ChainNuclide& nuclide);
  void ReadTransfers(const toml::node& node, const std::string& path, ChainNuclide& nuclide);
  void ReadDaughters(ChainModel& model);
  void CheckChains(const ChainModel& model);
  void ReadBirthPlaces(ChainModel& model);
  void CheckBirthPlaces(const ChainModel& model);
  ChainIntake ReadIntake(const ChainModel& model, const toml::table& table,
                         const std::string& path);
  void ReadOutput(ChainModel& model, const toml::table& table, const std::string& path);
  void ReadGrid(ChainModel& model, const toml::table& grid, const std::string& path);
  void ReadGroups(ChainModel& model, const toml::table& groups, const std::string& path);

  int NuclideIndex(const ChainModel& model, const toml::node& node, const std::string& path) const;
  int CompartmentOf(const ChainNuclide& nuclide, const std::string& name, const toml::node& at,
                    const std::string& path) const;

  std::string file_;
  std::vector<InputError> warnings_;
  // The nuclide tables, kept for the passes that need every name first.
  std::vector<const toml::table*> nuclide_tables_;
};

void Reader::OnlyKeys(const toml::table& table, const std::string& path,
                      std::initializer_list<std::string_view> allowed) const {
  for (auto [key, node] : InFileOrder(table)) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::string list;
    for (std::string_view name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
    Fail(node, Child(path, key), "unknown key (the keys here are " + list + ")");
  }
}

const toml::table& Reader::Table(const toml::node& node, const std::string& path) const {
  if (const toml::table* table = node.as_table()) return *table;
  Fail(&node, path, "expected a table, found " + TypeName(node));
}

const toml::array& Reader::Array(const toml::node& node, const std::string& path) const {
  if (const toml::array* array = node.as_array()) return *array;
  Fail(&node, path, "expected an array, found " + TypeName(node));
}

const toml::node& Reader::Required(const toml::table& table, const std::string& path,
                                   std::string_view key) const {
  if (const toml::node* node = table.get(key)) return *node;
  Fail(&table, path, "the key " + std::string(key) + " is missing");
}

std::string Reader::String(const toml::node& node, const std::string& path) const {
  if (const auto* text = node.as_string()) return text->get();
  Fail(&node, path, "expected a string, found " + TypeName(node));
}

double Reader::Number(const toml::node& node, const std::string& path, double low,
                      std::string_view low_words) const {
  double x = 0;
  if (const auto* integer = node.as_integer()) {
    x = static_cast<double>(integer->get());
  } else if (const auto* real = node.as_floating_point()) {
    x = real->get();
  } else {
    Fail(&node, path, "expected a number, found " + TypeName(node));
  }
  if (!std::isfinite(x)) Fail(&node, path, "the number " + NumberWord(x) + " is not finite");
  if (x < low) Fail(&node, path, NumberWord(x) + " is " + std::string(low_words));
  if (x > kMaxModelValue) {
    Fail(&node, path,
         NumberWord(x) + " is out of range (the limit is " + NumberWord(kMaxModelValue) + ")");
  }
  return x;
}

std::string Reader::Name(const toml::node& node, const std::string& path, std::string_view what,
                         bool column_name) const {
  return CheckedName(String(node, path), &node, path, what, column_name);
}

std::string Reader::CheckedName(std::string name, const toml::node* at, const std::string& path,
                                std::string_view what, bool column_name) const {
  const toml::node& node = *at;
  if (name.empty()) Fail(&node, path, "an empty " + std::string(what) + " name");
  if (name.find(':') != std::string::npos) {
    Fail(&node, path,
         "the " + std::string(what) + " name " + Shown(name) +
             " holds a \":\", which separates the parts of a result column name");
  }
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      Fail(&node, path,
           "the " + std::string(what) + " name " + Shown(name) + " holds a control character");
    }
  }
  if (column_name && IsReservedName(name)) {
    Fail(&node, path,
         Shown(name) + " is the name of a result column; choose another " + std::string(what) +
             " name");
  }
  return name;
}

ChainModel Reader::Read(const toml::table& root) {
  ChainModel model;
  OnlyKeys(root, "", {"title", "nuclide", "intake", "output"});
  if (const toml::node* title = root.get("title")) model.title = String(*title, "title");

  const toml::node* nuclides = root.get("nuclide");
  if (!nuclides) Fail(nullptr, "nuclide", "no [[nuclide]]: a model needs at least one nuclide");
  const toml::array& nuclide_array = Array(*nuclides, "nuclide");
  if (nuclide_array.empty())
    Fail(nuclides, "nuclide", "no [[nuclide]]: a model needs at least one nuclide");
  for (std::size_t i = 0; i < nuclide_array.size(); ++i) {
    const std::string path = Item("nuclide", i);
    const toml::table& table = Table(nuclide_array[i], path);
    ChainNuclide nuclide;
    ReadNuclide(table, path, nuclide);
    for (std::size_t j = 0; j < model.nuclides.size(); ++j) {
      if (model.nuclides[j].name == nuclide.name) {
        Fail(table.get("name"), Child(path, "name"),
             "a second nuclide " + Shown(nuclide.name) + " (the first is nuclide[" +
                 std::to_string(j) + "])");
      }
    }
    model.nuclides.push_back(std::move(nuclide));
    nuclide_tables_.push_back(&table);
  }
  ReadDaughters(model);
  CheckChains(model);
  ReadBirthPlaces(model);
  CheckBirthPlaces(model);

  const toml::node* output = root.get("output");
  if (!output) Fail(nullptr, "output", "no [output] table: the output times are missing");
  ReadOutput(model, Table(*output, "output"), "output");

  const toml::node* intakes = root.get("intake");
  if (!intakes) Fail(nullptr, "intake", "no [[intake]]: a model needs at least one intake");
  const toml::array& intake_array = Array(*intakes, "intake");
  if (intake_array.empty())
    Fail(intakes, "intake", "no [[intake]]: a model needs at least one intake");
  for (std::size_t i = 0; i < intake_array.size(); ++i) {
    const std::string path = Item("intake", i);
    model.intakes.push_back(ReadIntake(model, Table(intake_array[i], path), path));
  }
  return model;
}

void Reader::ReadNuclide(const toml::table& table, const std::string& path, ChainNuclide& nuclide) {
  OnlyKeys(table, path,
           {"name", "half_life_d", "stable", "daughters", "compartments", "excretion", "transfers",
            "born_in"});
  nuclide.name = Name(Required(table, path, "name"), Child(path, "name"), "nuclide", false);

  const toml::node* half_life = table.get("half_life_d");
  const toml::node* stable = table.get("stable");
  bool is_stable = false;
  if (stable) {
    const auto* flag = stable->as_boolean();
    if (!flag)
      Fail(stable, Child(path, "stable"), "expected true or false, found " + TypeName(*stable));
    is_stable = flag->get();
  }
  if (is_stable && half_life) {
    Fail(half_life, Child(path, "half_life_d"), "a stable nuclide has no half-life");
  }
  if (!is_stable) {
    if (!half_life) {
      Fail(&table, path, "the key half_life_d is missing (or stable = true for a stable nuclide)");
    }
    nuclide.half_life_d =
        Number(*half_life, Child(path, "half_life_d"), kMinThalf,
               "not a positive number of days (the least is " + NumberWord(kMinThalf) + ")");
  }

  const std::string compartments_path = Child(path, "compartments");
  const toml::array& compartments = Array(Required(table, path, "compartments"), compartments_path);
  if (compartments.empty()) Fail(&compartments, compartments_path, "no compartments");
  for (std::size_t i = 0; i < compartments.size(); ++i) {
    const std::string item = Item(compartments_path, i);
    std::string name = Name(compartments[i], item, "compartment", true);
    if (nuclide.Compartment(name) >= 0) {
      Fail(&compartments[i], item,
           "a second compartment " + Shown(name) + " in " + Shown(nuclide.name));
    }
    nuclide.compartments.push_back(std::move(name));
  }
  nuclide.sink.assign(nuclide.compartments.size(), false);

  if (const toml::node* excretion = table.get("excretion")) {
    const std::string excretion_path = Child(path, "excretion");
    const toml::array& sinks = Array(*excretion, excretion_path);
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      const std::string item = Item(excretion_path, i);
      const int c = CompartmentOf(nuclide, String(sinks[i], item), sinks[i], item);
      if (nuclide.sink[c])
        Fail(&sinks[i], item, Shown(nuclide.compartments[c]) + " is listed twice");
      nuclide.sink[c] = true;
    }
  }
  if (const toml::node* transfers = table.get("transfers")) {
    ReadTransfers(*transfers, Child(path, "transfers"), nuclide);
  }
}

void Reader::ReadTransfers(const toml::node& node, const std::string& path, ChainNuclide& nuclide) {
  const toml::array& transfers = Array(node, path);
  std::set<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    const std::string item = Item(path, i);
    const toml::array& row = Array(transfers[i], item);
    if (row.size() != 3) {
      Fail(&row, item,
           "a transfer is [from, to, rate per day]; this one has " + std::to_string(row.size()) +
               " entries");
    }
    ChainTransfer transfer;
    transfer.from = CompartmentOf(nuclide, String(row[0], Item(item, 0)), row[0], Item(item, 0));
    transfer.to = CompartmentOf(nuclide, String(row[1], Item(item, 1)), row[1], Item(item, 1));
    transfer.rate_per_d = NonNegative(row[2], Item(item, 2));
    const std::string& from = nuclide.compartments[transfer.from];
    if (transfer.from == transfer.to)
      Fail(&row, item, "a transfer from " + Shown(from) + " to itself");
    if (nuclide.sink[transfer.from]) {
      Fail(&row, item,
           "a transfer out of the excretion sink " + Shown(from) + " (sinks only receive)");
    }
    if (!pairs.insert({transfer.from, transfer.to}).second) {
      Fail(&row, item,
           "a second transfer from " + Shown(from) + " to " +
               Shown(nuclide.compartments[transfer.to]) + " (give each pair once)");
    }
    nuclide.transfers.push_back(transfer);
  }
}

int Reader::NuclideIndex(const ChainModel& model, const toml::node& node,
                         const std::string& path) const {
  const std::string name = String(node, path);
  for (std::size_t i = 0; i < model.nuclides.size(); ++i) {
    if (model.nuclides[i].name == name) return static_cast<int>(i);
  }
  std::string list;
  for (const ChainNuclide& nuclide : model.nuclides)
    list += (list.empty() ? "" : ", ") + nuclide.name;
  Fail(&node, path, "no nuclide " + Shown(name) + " in this file (the nuclides are " + list + ")");
}

int Reader::CompartmentOf(const ChainNuclide& nuclide, const std::string& name,
                          const toml::node& at, const std::string& path) const {
  const int c = nuclide.Compartment(name);
  if (c >= 0) return c;
  std::string list;
  for (const std::string& compartment : nuclide.compartments)
    list += (list.empty() ? "" : ", ") + compartment;
  Fail(&at, path,
       "no compartment " + Shown(name) + " in " + Shown(nuclide.name) + " (its compartments are " +
           list + ")");
}

void Reader::ReadDaughters(ChainModel& model) {
  for (std::size_t p = 0; p < model.nuclides.size(); ++p) {
    const toml::node* node = nuclide_tables_[p]->get("daughters");
    if (!node) continue;
    const std::string path = Child(Item("nuclide", p), "daughters");
    const toml::array& daughters = Array(*node, path);
    ChainNuclide& parent = model.nuclides[p];
    double total = 0;
    for (std::size_t i = 0; i < daughters.size(); ++i) {
      const std::string item = Item(path, i);
      const toml::table& table = Table(daughters[i], item);
      OnlyKeys(table, item, {"name", "branching"});
      ChainDaughter daughter;
      daughter.nuclide = NuclideIndex(model, Required(table, item, "name"), Child(item, "name"));
      daughter.branching =
          NonNegative(Required(table, item, "branching"), Child(item, "branching"));
      const ChainNuclide& child = model.nuclides[daughter.nuclide];
      if (daughter.nuclide == static_cast<int>(p)) {
        Fail(&table, item, Shown(parent.name) + " cannot be its own daughter");
      }
      for (const ChainDaughter& earlier : parent.daughters) {
        if (earlier.nuclide == daughter.nuclide)
          Fail(&table, item, "the daughter " + Shown(child.name) + " is listed twice");
      }
      if (child.half_life_d == 0) {
        Fail(&table, item,
             "the daughter " + Shown(child.name) +
                 " is stable: a stable nuclide has no activity to follow");
      }
      if (parent.half_life_d == 0) {
        Fail(&table, item, "the stable nuclide " + Shown(parent.name) + " has no daughters");
      }
      total += daughter.branching;
      if (total > 1 + kFractionTolerance) {
        Fail(&table, Child(item, "branching"),
             "the branching fractions of " + Shown(parent.name) + " add up to " +
                 NumberWord(total) + ", more than 1");
      }
      parent.daughters.push_back(daughter);
    }
  }
}

void Reader::CheckChains(const ChainModel& model) {
  const std::vector<int> order = ParentsFirstOrder(model);
  if (order.size() == model.nuclides.size()) return;
  // Every nuclide left out lies on a cycle or below one; name one on a cycle
  // by walking from a left-out nuclide through left-out daughters.
  std::vector<bool> placed(model.nuclides.size(), false);
  for (int i : order) placed[i] = true;
  int start = 0;
  while (placed[start]) ++start;
  std::vector<int> walk;
  std::vector<int> seen_at(model.nuclides.size(), -1);
  int at = start;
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
  std::string cycle;
  for (std::size_t k = seen_at[at]; k < walk.size(); ++k)
    cycle += model.nuclides[walk[k]].name + " -> ";
  cycle += model.nuclides[at].name;
  Fail(nuclide_tables_[at]->get("daughters"), Child(Item("nuclide", at), "daughters"),
       "the decay chain runs in a circle: " + cycle);
}

void Reader::ReadBirthPlaces(ChainModel& model) {
  for (std::size_t d = 0; d < model.nuclides.size(); ++d) {
    const toml::node* node = nuclide_tables_[d]->get("born_in");
    if (!node) continue;
    const std::string path = Child(Item("nuclide", d), "born_in");
    const toml::table& table = Table(*node, path);
    ChainNuclide& daughter = model.nuclides[d];
    std::vector<const ChainNuclide*> parents;
    for (const ChainNuclide& nuclide : model.nuclides) {
      for (const ChainDaughter& link : nuclide.daughters) {
        if (link.nuclide == static_cast<int>(d)) parents.push_back(&nuclide);
      }
    }
    if (parents.empty() && !table.empty()) {
      Fail(&table, path,
           Shown(daughter.name) + " is no nuclide's daughter, so nothing is born in it");
    }
    for (auto [key, value] : InFileOrder(table)) {
      const std::string item = Child(path, key);
      const std::string parent_compartment(key);
      bool known = false;
      for (const ChainNuclide* parent : parents) {
        const int c = parent->Compartment(parent_compartment);
        known = known || (c >= 0 && !parent->sink[c]);
      }
      if (!known) {
        Fail(value, item,
             "no parent of " + Shown(daughter.name) + " has a compartment " +
                 Shown(parent_compartment) + " that is not an excretion sink");
      }
      if (daughter.Compartment(parent_compartment) >= 0) {
        Fail(value, item,
             Shown(daughter.name) + " has a compartment " + Shown(parent_compartment) +
                 " of its own, where daughters born there go; born_in is for the "
                 "parent compartments it lacks");
      }
      const int c = CompartmentOf(daughter, String(*value, item), *value, item);
      if (daughter.sink[c]) {
        Fail(
            value, item,
            "a daughter cannot be born into the excretion sink " + Shown(daughter.compartments[c]));
      }
      daughter.born_in.push_back({parent_compartment, c});
    }
  }
}

void Reader::CheckBirthPlaces(const ChainModel& model) {
  for (std::size_t p = 0; p < model.nuclides.size(); ++p) {
    const ChainNuclide& parent = model.nuclides[p];
    for (std::size_t i = 0; i < parent.daughters.size(); ++i) {
      const ChainNuclide& daughter = model.nuclides[parent.daughters[i].nuclide];
      const std::string path = Item(Child(Item("nuclide", p), "daughters"), i);
      const toml::node* at = &Array(*nuclide_tables_[p]->get("daughters"), path)[i];
      for (std::size_t c = 0; c < parent.compartments.size(); ++c) {
        if (parent.sink[c]) continue;  // sinks produce no daughters
        const std::string& name = parent.compartments[c];
        const int born = daughter.BirthCompartment(name);
        if (born < 0) {
          Fail(at, path,
               Shown(daughter.name) + " born in " + Shown(parent.name) + "'s compartment " +
                   Shown(name) + " has no place: " + Shown(daughter.name) + " has no compartment " +
                   Shown(name) + " and its born_in does not name one");
        }
        if (daughter.sink[born]) {
          Fail(at, path,
               Shown(daughter.name) + " born in " + Shown(parent.name) + "'s compartment " +
                   Shown(name) + " would go to " + Shown(daughter.name) +
                   "'s excretion sink of that name; map it with born_in");
        }
      }
    }
  }
}

ChainIntake Reader::ReadIntake(const ChainModel& model, const toml::table& table,
                               const std::string& path) {
  OnlyKeys(table, path, {"nuclide", "into", "amount", "at_d", "rate_per_d", "from_d", "to_d"});
  ChainIntake intake;
  intake.nuclide = NuclideIndex(model, Required(table, path, "nuclide"), Child(path, "nuclide"));
  const ChainNuclide& nuclide = model.nuclides[intake.nuclide];

  const std::string into_path = Child(path, "into");
  const toml::table& into = Table(Required(table, path, "into"), into_path);
  if (into.empty()) Fail(&into, into_path, "no compartment to take the intake");
  double total = 0;
  for (auto [key, value] : InFileOrder(into)) {
    const std::string item = Child(into_path, key);
    ChainIntake::Share share;
    share.compartment = CompartmentOf(nuclide, std::string(key), *value, item);
    share.fraction = NonNegative(*value, item);
    if (share.fraction > 1 + kFractionTolerance) Fail(value, item, "a fraction above 1");
    total += share.fraction;
    intake.into.push_back(share);
  }
  if (std::fabs(total - 1) > kFractionTolerance) {
    Warn(&into, into_path,
         "the fractions of the intake add up to " + NumberWord(total) + ", not 1");
  }

  const bool acute = table.contains("amount") || table.contains("at_d");
  const bool constant =
      table.contains("rate_per_d") || table.contains("from_d") || table.contains("to_d");
  if (acute && constant) {
    Fail(&table, path,
         "an intake is acute (amount, at_d) or constant (rate_per_d, from_d, to_d), "
         "not both");
  }
  if (!acute && !constant) {
    Fail(&table, path, "the intake needs amount (acute) or rate_per_d and to_d (constant)");
  }
  double last_output = model.times_d.empty() ? 0 : model.times_d.back();
  if (acute) {
    intake.kind = IntakeKind::Acute;
    intake.amount_bq = NonNegative(Required(table, path, "amount"), Child(path, "amount"));
    if (const toml::node* at = table.get("at_d"))
      intake.at_d = NonNegative(*at, Child(path, "at_d"));
    if (intake.at_d > last_output) {
      Warn(&table, path,
           "the intake at " + NumberWord(intake.at_d) + " d comes after the last output time (" +
               NumberWord(last_output) + " d)");
    }
  } else {
    intake.kind = IntakeKind::Constant;
    intake.rate_bq_per_d =
        NonNegative(Required(table, path, "rate_per_d"), Child(path, "rate_per_d"));
    if (const toml::node* from = table.get("from_d"))
      intake.from_d = NonNegative(*from, Child(path, "from_d"));
    const toml::node& to = Required(table, path, "to_d");
    intake.to_d = NonNegative(to, Child(path, "to_d"));
    if (!(intake.to_d > intake.from_d)) {
      Fail(&to, Child(path, "to_d"),
           "to_d (" + NumberWord(intake.to_d) + ") must come after from_d (" +
               NumberWord(intake.from_d) + ")");
    }
    if (intake.from_d >= last_output) {
      Warn(&table, path,
           "the intake from " + NumberWord(intake.from_d) +
               " d begins at or after the last output time (" + NumberWord(last_output) + " d)");
    }
  }
  return intake;
}

void Reader::ReadOutput(ChainModel& model, const toml::table& table, const std::string& path) {
  OnlyKeys(table, path, {"times_d", "grid", "groups"});
  const toml::node* times = table.get("times_d");
  const toml::node* grid = table.get("grid");
  if (times && grid) Fail(grid, Child(path, "grid"), "give times_d or grid, not both");
  if (!times && !grid) Fail(&table, path, "the output times are missing: give times_d or grid");
  if (times) {
    const std::string times_path = Child(path, "times_d");
    const toml::array& list = Array(*times, times_path);
    if (list.empty()) Fail(&list, times_path, "no output times");
    model.times_d.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string item = Item(times_path, i);
      const double t = Number(list[i], item, 0, "negative");
      if (t == 0)
        Fail(&list[i], item, "the output time 0: the results always begin with a row at 0");
      if (!model.times_d.empty() && !(t > model.times_d.back())) {
        Fail(&list[i], item,
             "the output time " + NumberWord(t) + " does not come after " +
                 NumberWord(model.times_d.back()) + " (times must increase)");
      }
      model.times_d.push_back(t);
    }
  } else {
    ReadGrid(model, Table(*grid, Child(path, "grid")), Child(path, "grid"));
  }
  if (const toml::node* groups = table.get("groups")) {
    ReadGroups(model, Table(*groups, Child(path, "groups")), Child(path, "groups"));
  }
}

void Reader::ReadGrid(ChainModel& model, const toml::table& grid, const std::string& path) {
  OnlyKeys(grid, path, {"from_d", "to_d", "per_decade"});
  const toml::node& from_node = Required(grid, path, "from_d");
  const double from = Number(from_node, Child(path, "from_d"), 0, "negative");
  if (from == 0) Fail(&from_node, Child(path, "from_d"), "a logarithmic grid cannot start at 0");
  const toml::node& to_node = Required(grid, path, "to_d");
  const double to = Number(to_node, Child(path, "to_d"), 0, "negative");
  if (!(to > from)) {
    Fail(&to_node, Child(path, "to_d"),
         "to_d (" + NumberWord(to) + ") must be above from_d (" + NumberWord(from) + ")");
  }
  const toml::node& per_decade_node = Required(grid, path, "per_decade");
  const auto* per_decade_value = per_decade_node.as_integer();
  if (!per_decade_value) {
    Fail(&per_decade_node, Child(path, "per_decade"),
         "expected a whole number, found " + TypeName(per_decade_node));
  }
  const std::int64_t per_decade = per_decade_value->get();
  if (per_decade < 1)
    Fail(&per_decade_node, Child(path, "per_decade"), "at least 1 time per decade");
  const double decades = std::log10(to / from);
  if (static_cast<double>(per_decade) * decades > kMaxGridTimes) {
    Fail(&grid, path,
         "the grid would have more than " + std::to_string(kMaxGridTimes) +
             " times; write a longer list out as times_d");
  }
  // t_k = from * 10^(k / per_decade) up to to_d (relative slack 1e-12 so that
  // an end on a grid point is not lost to rounding), then to_d itself.
  constexpr double kSlack = 1e-12;
  for (std::int64_t k = 0;; ++k) {
    const double t =
        from * std::pow(10.0, static_cast<double>(k) / static_cast<double>(per_decade));
    if (t > to * (1 + kSlack)) break;
    model.times_d.push_back(std::min(t, to));
  }
  if (model.times_d.back() < to) model.times_d.push_back(to);
}

void Reader::ReadGroups(ChainModel& model, const toml::table& groups, const std::string& path) {
  for (auto [key, value] : InFileOrder(groups)) {
    const std::string item = Child(path, key);
    ChainGroup group;
    group.name = CheckedName(std::string(key), value, item, "group", true);
    for (const ChainNuclide& nuclide : model.nuclides) {
      if (nuclide.Compartment(group.name) >= 0) {
        Fail(value, item,
             "the group " + Shown(group.name) + " has the name of a compartment of " +
                 Shown(nuclide.name));
      }
    }
    const toml::array& members = Array(*value, item);
    if (members.empty()) Fail(value, item, "a group without compartments");
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string member_path = Item(item, i);
      std::string member = String(members[i], member_path);
      bool known = false;
      for (const ChainNuclide& nuclide : model.nuclides)
        known = known || nuclide.Compartment(member) >= 0;
      if (!known) Fail(&members[i], member_path, "no nuclide has a compartment " + Shown(member));
      if (std::find(group.compartments.begin(), group.compartments.end(), member) !=
          group.compartments.end()) {
        Fail(&members[i], member_path, Shown(member) + " is listed twice");
      }
      group.compartments.push_back(std::move(member));
    }
    model.groups.push_back(std::move(group));
  }
}

// The next UTF-8 character of `text` at `i`: its code point and length;
// length 0 for a byte sequence that is not UTF-8 (overlong forms and
// surrogates included).
std::pair<char32_t, std::size_t> NextUtf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(k < text.size() ? text[k] : 0);
  };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, c = lead & 0x07;
  else
    return {0, 0};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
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
std::optional<InputError> ToAscii(std::string_view text, std::string_view file,
                                  std::string& ascii) {
  const std::size_t n = text.size();
  int line = 1;
  auto refuse = [&](const std::string& what) {
    return InputError{std::string(file), line, "not a valid TOML file: " + what};
  };
  auto starts = [&](std::size_t i, std::string_view what) {
    return text.substr(i, what.size()) == what;
  };
  enum class In { Text, Comment, Basic, MultiBasic, Literal, MultiLiteral } in = In::Text;
  ascii.clear();
  ascii.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const auto [code, length] = NextUtf8(text, i);
      if (length == 0) return refuse("a byte sequence that is not UTF-8");
      char escape[16];
      switch (in) {
        case In::Comment:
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
          return refuse(
              "a character beyond ASCII in a literal ('...') string; use a \"...\" string");
        case In::Text:
          return refuse(
              "a character beyond ASCII outside a string or comment (quote a key that holds one)");
      }
      i += length;
      continue;
    }
    std::size_t take = 1;
    switch (in) {
      case In::Text:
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
        if (c == '\\' && i + 1 < n) {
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
    for (std::size_t k = 0; k < take && i + k < n; ++k) {
      if (text[i + k] == '\n') ++line;
      ascii += text[i + k];
    }
    i += take;
  }
  return std::nullopt;
}

}  // namespace

TomlModelResult ParseTomlModel(std::string_view text, std::string_view file) {
  TomlModelResult result;
  std::string ascii;
  if (auto error = ToAscii(text, file, ascii)) {
    result.error = std::move(error);
    return result;
  }
  toml::table root;
  try {
    root = toml::parse(ascii, file);
  } catch (const toml::parse_error& error) {
    result.error = InputError{std::string(file), static_cast<int>(error.source().begin.line),
                              "not a valid TOML file: " + std::string(error.description())};
    return result;
  }
  Reader reader(file);
  try {
    result.model = reader.Read(root);
  } catch (const Rejected& rejected) {
    result.error = rejected.error;
    result.model.reset();
  }
  result.warnings = reader.TakeWarnings();
  return result;
}

}  // namespace zarnel
