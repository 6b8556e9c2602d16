/*
 * Reads the [uncertainty] table against a model that has already been read. Each key of
 * [uncertainty.transfers] or [uncertainty.intakes] becomes one parameter that varies one model
 * value, and each key of [uncertainty.shared] becomes a factor that scales several values. Read
 * walks these three sections in that order; for each entry it finds the targets in the model,
 * reads a distribution around the model's value and checks that no draw can leave range. The
 * reader keeps the targets claimed so far and the parameter names used across all sections, so
 * each value varies in one place only and every name is unique. The first mistake throws Refused,
 * which ReadUncertaintyTable turns into the error of its result.
 */
#include "model/uncertainty_toml.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "model/input_limits.h"
#include "model/toml_reading.h"

namespace zarnel {

namespace {

using toml_reading::Child;
using toml_reading::InFileOrder;
using toml_reading::Item;
using toml_reading::NumberWord;
using toml_reading::Shown;
using toml_reading::TypeName;

constexpr std::string_view kRoot = "uncertainty";

// No draw lies further from the median of a lognormal distribution than
// this many geometric standard deviations (the sampling's probabilities
// stay within 2^-54 of 0 and 1, about 8.3 standard deviations).
constexpr double kLognormalReach = 9;

// The reader stops at the first mistake by throwing this.
struct Refused {
  // The problem, with its file, line and key path.
  Error error;
};

// Where a parameter's targets came from, to name an overlap.
struct Claim {
  UncertainTarget target;
  // The key path of the entry that claimed the target, quoted when another entry claims the same
  // target.
  std::string path;
};

// Holds a reference to the model, which must outlive the reader; claims_ and names_ grow as
// entries are read.
class UncertaintyReader {
 public:
  UncertaintyReader(const ChainModel& model, std::string_view file) : model_(model), file_(file) {}

  ModelUncertainty Read(const toml::node& node);

 private:
  // Throws Refused with the message "path: what". The line is where the node begins, or 0 when
  // there is no node. Because Fail never returns, Table and Array need no return statement after
  // it.
  [[noreturn]] void Fail(const toml::node* at, const std::string& path,
                         const std::string& what) const {
    const int line = at ? static_cast<int>(at->source().begin.line) : 0;
    throw Refused{InputProblem(file_, line, path + ": " + what)};
  }
  const toml::table& Table(const toml::node& node, const std::string& path) const {
    if (const toml::table* table = node.as_table()) return *table;
    Fail(&node, path, "expected a table, found " + TypeName(node));
  }
  const toml::array& Array(const toml::node& node, const std::string& path) const {
    if (const toml::array* array = node.as_array()) return *array;
    Fail(&node, path, "expected an array, found " + TypeName(node));
  }
  // Fails on the first key, in file order, that is not in allowed, and lists the allowed keys in
  // the message.
  void OnlyKeys(const toml::table& table, const std::string& path,
                std::initializer_list<std::string_view> allowed) const;
  // Accepts a finite, non-negative number up to kMaxModelValue, and takes an integer as a double.
  double Number(const toml::node& node, const std::string& path) const;
  // `count` numbers, 0 or more, in an array.
  std::vector<double> Numbers(const toml::node& node, const std::string& path, std::size_t count,
                              std::string_view form) const;

  // The distribution of the table `entry` (`extra` keys may stand beside
  // it), for a value whose central value is `central`.
  Distribution ReadDistribution(const toml::table& entry, const std::string& path,
                                std::initializer_list<std::string_view> keys, double central) const;
  // Finds the transfer that a key like "FROM->TO" or "NUCLIDE:FROM->TO" names, and fails unless
  // exactly one transfer fits.
  UncertainTarget Transfer(const std::string& key, const toml::node& at,
                           const std::string& path) const;
  UncertainTarget Intake(const std::string& key, const toml::node& at,
                         const std::string& path) const;
  // The largest value a target can take, and the check that it stays in
  // range: at most 1 for a fraction, kMaxModelValue otherwise.
  void CheckLargest(const UncertainParameter& parameter, const toml::node& at,
                    const std::string& path) const;
  // Records that the entry at path varies target, and fails if an earlier entry already varies it.
  void Claimed(const UncertainTarget& target, const toml::node& at, const std::string& path);
  void Named(const std::string& name, const toml::node& at, const std::string& path);

  // What a key of [uncertainty.transfers] or [uncertainty.intakes] names.
  using TargetOfKey = UncertainTarget (UncertaintyReader::*)(const std::string&, const toml::node&,
                                                             const std::string&) const;
  // One parameter per key of `table`, each varying the one target `target_of` finds.
  void ReadTargets(const toml::table& table, const std::string& path, TargetOfKey target_of,
                   ModelUncertainty& out);
  void ReadShared(const toml::table& table, const std::string& path, ModelUncertainty& out);

  const ChainModel& model_;
  std::string file_;
  // Every target varied so far across all three sections, together with the entry that varies it.
  std::vector<Claim> claims_;
  // Every parameter name used so far, so a shared factor's name may not repeat a key from
  // transfers or intakes.
  std::vector<std::string> names_;
};

void UncertaintyReader::OnlyKeys(const toml::table& table, const std::string& path,
                                 std::initializer_list<std::string_view> allowed) const {
  for (auto [key, node] : InFileOrder(table)) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::string list;
    // E.g. at the root the message ends "(the keys here are transfers, intakes, shared)".
    for (std::string_view name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
    Fail(node, Child(path, key), "unknown key (the keys here are " + list + ")");
  }
}

double UncertaintyReader::Number(const toml::node& node, const std::string& path) const {
  double x = 0;
  if (const auto* integer = node.as_integer()) {
    x = static_cast<double>(integer->get());
  } else if (const auto* real = node.as_floating_point()) {
    x = real->get();
  } else {
    Fail(&node, path, "expected a number, found " + TypeName(node));
  }
  // Non-finite values, NaN included, fail here before the sign check, so -inf is reported as not
  // finite.
  if (!std::isfinite(x)) Fail(&node, path, "the number " + NumberWord(x) + " is not finite");
  if (x < 0) Fail(&node, path, NumberWord(x) + " is negative");
  if (x > kMaxModelValue) {
    Fail(&node, path,
         NumberWord(x) + " is out of range (the limit is " + NumberWord(kMaxModelValue) + ")");
  }
  return x;
}

std::vector<double> UncertaintyReader::Numbers(const toml::node& node, const std::string& path,
                                               std::size_t count, std::string_view form) const {
  const toml::array& array = Array(node, path);
  // The array must hold exactly count elements; e.g. uniform = [2] gives "expected [lo, hi], found
  // 1 number".
  if (array.size() != count) {
    Fail(&node, path,
         "expected " + std::string(form) + ", found " + std::to_string(array.size()) +
             (array.size() == 1 ? " number" : " numbers"));
  }
  std::vector<double> numbers;
  // Each element gets its own key path, such as "...uniform[1]", and must pass Number.
  for (std::size_t i = 0; i < count; ++i) numbers.push_back(Number(array[i], Item(path, i)));
  return numbers;
}

Distribution UncertaintyReader::ReadDistribution(const toml::table& entry, const std::string& path,
                                                 std::initializer_list<std::string_view> keys,
                                                 double central) const {
  // keys lists every key allowed beside the distribution, so the extra keys of a shared factor
  // also pass here.
  OnlyKeys(entry, path, keys);
  Distribution d;
  int kinds = 0;
  const toml::node* gsd = entry.get("lognormal_gsd");
  const toml::node* uniform = entry.get("uniform");
  const toml::node* triangular = entry.get("triangular");
  // Counts the distribution keys that are present; exactly one of the three must be given.
  for (const toml::node* kind : {gsd, uniform, triangular}) kinds += kind != nullptr;
  if (kinds != 1) {
    Fail(&entry, path,
         std::string(kinds == 0 ? "no distribution" : "more than one distribution") +
             ": give one of lognormal_gsd, uniform = [lo, hi], triangular = [lo, mode, hi]");
  }
  if (gsd) {
    d.kind = DistributionKind::Lognormal;
    d.gsd = Number(*gsd, Child(path, "lognormal_gsd"));
    // Number has already refused NaN and negatives; the geometric standard deviation must then be
    // above 1, so a value of exactly 1 fails.
    if (!(d.gsd > 1)) {
      Fail(gsd, Child(path, "lognormal_gsd"),
           "the geometric standard deviation " + NumberWord(d.gsd) + " is not above 1");
    }
    // The median is taken from the model's value, so a value of 0 cannot be varied lognormally.
    if (!(central > 0)) {
      Fail(&entry, path,
           "a lognormal distribution has its median at the model's value, which is " +
               NumberWord(central) + "; give uniform or triangular instead");
    }
    d.median = central;
  } else if (uniform) {
    d.kind = DistributionKind::Uniform;
    const std::string at = Child(path, "uniform");
    const std::vector<double> v = Numbers(*uniform, at, 2, "[lo, hi]");
    d.low = v[0];
    d.high = v[1];
    // lo must be strictly below hi; e.g. [3, 3] fails.
    if (!(d.low < d.high)) {
      Fail(uniform, at,
           "lo (" + NumberWord(d.low) + ") must be below hi (" + NumberWord(d.high) + ")");
    }
  } else {
    d.kind = DistributionKind::Triangular;
    const std::string at = Child(path, "triangular");
    const std::vector<double> v = Numbers(*triangular, at, 3, "[lo, mode, hi]");
    d.low = v[0];
    d.mode = v[1];
    d.high = v[2];
    // The mode may sit at either end, so [0, 0, 2] passes, but lo and hi may not be equal.
    if (!(d.low <= d.mode && d.mode <= d.high && d.low < d.high)) {
      Fail(triangular, at,
           "expected lo <= mode <= hi with lo below hi, found [" + NumberWord(d.low) + ", " +
               NumberWord(d.mode) + ", " + NumberWord(d.high) + "]");
    }
  }

  // The range the values can take.
  double low = d.kind == DistributionKind::Lognormal ? 0 : d.low;
  // The range starts as [0, infinity) for a lognormal and as [lo, hi] otherwise, and a truncation
  // narrows it.
  double high = d.kind == DistributionKind::Lognormal ? INFINITY : d.high;
  if (const toml::node* truncate = entry.get("truncate")) {
    const std::string at = Child(path, "truncate");
    const std::vector<double> v = Numbers(*truncate, at, 2, "[lo, hi]");
    if (!(v[0] < v[1])) {
      Fail(truncate, at,
           "lo (" + NumberWord(v[0]) + ") must be below hi (" + NumberWord(v[1]) + ")");
    }
    // The truncation must overlap the range. E.g. uniform [1, 5] with truncate = [6, 9] gives
    // max(1, 6) = 6, which is not below min(5, 9) = 5, so it fails.
    if (!(std::max(low, v[0]) < std::min(high, v[1]))) {
      Fail(truncate, at,
           "[" + NumberWord(v[0]) + ", " + NumberWord(v[1]) +
               "] leaves nothing of the distribution's range");
    }
    d.truncated = true;
    d.truncate_low = v[0];
    d.truncate_high = v[1];
    low = std::max(low, v[0]);
    high = std::min(high, v[1]);
  }
  // The model's value must lie in the final range; e.g. triangular [0, 1, 3] truncated to [0.5, 2]
  // refuses a central value of 0.4.
  if (central < low || central > high) {
    Fail(&entry, path,
         "the central value " + NumberWord(central) + " lies outside the distribution's range [" +
             NumberWord(low) + ", " + NumberWord(high) + "]");
  }
  return d;
}

UncertainTarget UncertaintyReader::Transfer(const std::string& key, const toml::node& at,
                                            const std::string& path) const {
  // Without a colon, the whole key is FROM->TO and every nuclide is searched.
  std::string rest = key;
  int only = -1;  // the nuclide the key names, if any
  // The key splits at its first colon, and the part before it must name a nuclide; if several
  // nuclides have that name, the last one is taken.
  if (const std::size_t colon = key.find(':'); colon != std::string::npos) {
    const std::string name = key.substr(0, colon);
    rest = key.substr(colon + 1);
    for (std::size_t n = 0; n < model_.nuclides.size(); ++n) {
      if (model_.nuclides[n].name == name) only = static_cast<int>(n);
    }
    if (only < 0) {
      std::string list;
      for (const ChainNuclide& nuclide : model_.nuclides)
        list += (list.empty() ? "" : ", ") + nuclide.name;
      Fail(&at, path,
           "no nuclide " + Shown(name) + " in this file (the nuclides are " + list + ")");
    }
  }
  if (rest.find("->") == std::string::npos) {
    Fail(&at, path, "a transfer is named \"FROM->TO\" or \"NUCLIDE:FROM->TO\"");
  }
  // A compartment's name may hold "->" itself: every split that names a
  // transfer counts.
  std::vector<UncertainTarget> found;
  std::string from_name, to_name;
  // Each "->" is tried as the split. E.g. "a->b->c" tries a to b->c and then a->b to c, and every
  // split that fits a transfer of a searched nuclide is collected.
  for (std::size_t arrow = rest.find("->"); arrow != std::string::npos;
       arrow = rest.find("->", arrow + 1)) {
    const std::string from = rest.substr(0, arrow);
    const std::string to = rest.substr(arrow + 2);
    if (from_name.empty()) from_name = from, to_name = to;
    for (std::size_t n = 0; n < model_.nuclides.size(); ++n) {
      if (only >= 0 && static_cast<int>(n) != only) continue;
      const ChainNuclide& nuclide = model_.nuclides[n];
      const int f = nuclide.Compartment(from);
      const int t = nuclide.Compartment(to);
      for (std::size_t i = 0; i < nuclide.transfers.size(); ++i) {
        // A negative f matches no transfer.
        if (f >= 0 && nuclide.transfers[i].from == f && nuclide.transfers[i].to == t) {
          UncertainTarget target;
          target.nuclide = static_cast<int>(n);
          target.transfer = static_cast<int>(i);
          found.push_back(target);
        }
      }
    }
  }
  if (found.empty()) {
    Fail(&at, path,
         "no transfer from " + Shown(from_name) + " to " + Shown(to_name) +
             (only >= 0 ? " in " + Shown(model_.nuclides[only].name) : " in any nuclide"));
  }
  // Two matches in one nuclide mean the name itself is ambiguous there. Matches in different
  // nuclides lead to a suggested prefixed name, built from the first match's nuclide.
  if (found.size() > 1) {
    std::string list;
    for (const UncertainTarget& t : found)
      list += (list.empty() ? "" : ", ") + model_.nuclides[t.nuclide].name;
    const std::string first = model_.nuclides[found[0].nuclide].name;
    Fail(&at, path,
         found[0].nuclide == found[1].nuclide
             ? std::string("the name fits more than one transfer; name it otherwise")
             : "several nuclides have this transfer (" + list + "): name one as " +
                   Shown(first + ":" + rest) + ", or vary them together in [uncertainty.shared]");
  }
  return found[0];
}

UncertainTarget UncertaintyReader::Intake(const std::string& key, const toml::node& at,
                                          const std::string& path) const {
  // Fails with the grammar of an intake key; Fail never returns, so each call ends the read.
  const auto refuse = [&]() {
    Fail(&at, path,
         "an intake's value is named by its key path: \"intake[N].amount\", "
         "\"intake[N].rate_per_d\" or \"intake[N].into.COMPARTMENT\"");
  };
  const std::string prefix = "intake[";
  if (!key.starts_with(prefix)) refuse();
  const std::size_t close = key.find(']');
  // Empty brackets and a missing "]" are refused.
  if (close == std::string::npos || close == prefix.size()) refuse();
  const std::string digits = key.substr(prefix.size(), close - prefix.size());
  // A limit of nine digits means stoul always fits and never throws; e.g. "intake[0012]" is intake
  // 12.
  if (digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    refuse();
  }
  const std::size_t index = std::stoul(digits);
  if (index >= model_.intakes.size()) {
    Fail(&at, path,
         "no intake[" + digits + "] in this file (it has " + std::to_string(model_.intakes.size()) +
             ", counted from 0)");
  }
  const ChainIntake& intake = model_.intakes[index];
  const std::string field = key.substr(close + 1);
  UncertainTarget target;
  target.intake = static_cast<int>(index);
  const bool acute = intake.kind == IntakeKind::Acute;
  // Both keys select IntakeAmount, but the key must match the intake's kind: .amount for an acute
  // intake and .rate_per_d for a constant one.
  if (field == ".amount" || field == ".rate_per_d") {
    if ((field == ".amount") != acute) {
      Fail(&at, path,
           "intake[" + digits + "] is " +
               (acute ? "acute: its value is intake[" + digits + "].amount"
                      : "constant: its value is intake[" + digits + "].rate_per_d"));
    }
    target.quantity = UncertainQuantity::IntakeAmount;
    return target;
  }
  if (!field.starts_with(".into.")) refuse();
  // Drops ".into." and one pair of surrounding double quotes, so .into."deep lung" names deep
  // lung.
  std::string compartment = field.substr(6);
  if (compartment.size() >= 2 && compartment.front() == '"' && compartment.back() == '"')
    compartment = compartment.substr(1, compartment.size() - 2);
  const int c = model_.nuclides[intake.nuclide].Compartment(compartment);
  // The target is the share of intake.into that goes to this compartment, identified by its
  // position s in that list.
  for (std::size_t s = 0; s < intake.into.size(); ++s) {
    if (intake.into[s].compartment == c) {
      target.quantity = UncertainQuantity::IntakeFraction;
      target.share = static_cast<int>(s);
      return target;
    }
  }
  Fail(&at, path, "intake[" + digits + "] puts nothing into " + Shown(compartment));
}

void UncertaintyReader::CheckLargest(const UncertainParameter& parameter, const toml::node& at,
                                     const std::string& path) const {
  const Distribution& d = parameter.distribution;
  // The largest draw is the median times gsd to the power kLognormalReach for a lognormal, else
  // hi, capped by a truncation's hi. E.g. a shared lognormal factor with gsd 2 reaches 2^9 = 512,
  // so a fraction of 0.3 could become 153.6 and is refused, while a rate of 0.01 reaches only
  // 5.12.
  double largest =
      d.kind == DistributionKind::Lognormal ? d.median * std::pow(d.gsd, kLognormalReach) : d.high;
  if (d.truncated) largest = std::min(largest, d.truncate_high);
  for (const UncertainTarget& target : parameter.targets) {
    // A factor scales each target's model value, while a direct parameter's draw is the value
    // itself.
    const double value = parameter.factor ? largest * TargetValue(model_, target) : largest;
    const bool fraction = target.quantity == UncertainQuantity::IntakeFraction;
    const double limit = fraction ? 1.0 : kMaxModelValue;
    if (value > limit) {
      Fail(&at, path,
           std::string(fraction ? "an intake fraction" : "a value") + " up to " +
               NumberWord(value) + " could be drawn (the limit is " + NumberWord(limit) +
               "); truncate the distribution");
    }
  }
}

void UncertaintyReader::Claimed(const UncertainTarget& target, const toml::node& at,
                                const std::string& path) {
  for (const Claim& claim : claims_) {
    if (claim.target == target) {
      Fail(&at, path, "this value already varies by " + claim.path + " (give each value once)");
    }
  }
  claims_.push_back({target, path});
}

void UncertaintyReader::Named(const std::string& name, const toml::node& at,
                              const std::string& path) {
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
    Fail(&at, path, "a second parameter called " + Shown(name));
  }
  names_.push_back(name);
}

void UncertaintyReader::ReadTargets(const toml::table& table, const std::string& path,
                                    TargetOfKey target_of, ModelUncertainty& out) {
  // Each key yields one parameter with one target. The steps run in order: find the target, take
  // its model value as the central value, read the distribution around it, check the largest draw,
  // then claim the target and the name.
  for (auto [key, node] : InFileOrder(table)) {
    const std::string item = Child(path, key);
    UncertainParameter parameter;
    parameter.name = std::string(key);
    const UncertainTarget target = (this->*target_of)(parameter.name, *node, item);
    parameter.targets = {target};
    parameter.central = TargetValue(model_, target);
    parameter.distribution =
        ReadDistribution(Table(*node, item), item,
                         {"lognormal_gsd", "uniform", "triangular", "truncate"}, parameter.central);
    CheckLargest(parameter, *node, item);
    Claimed(target, *node, item);
    Named(parameter.name, *node, item);
    out.parameters.push_back(std::move(parameter));
  }
}

void UncertaintyReader::ReadShared(const toml::table& table, const std::string& path,
                                   ModelUncertainty& out) {
  // Each key yields a factor with central value 1, so its distribution must cover 1; the factor
  // scales every target listed under transfers and intakes.
  for (auto [key, node] : InFileOrder(table)) {
    const std::string item = Child(path, key);
    UncertainParameter parameter;
    parameter.name = std::string(key);
    parameter.factor = true;
    parameter.central = 1;
    // The name is the key itself, and it must be non-empty and free of control bytes.
    if (parameter.name.empty()) Fail(node, item, "a shared factor needs a name");
    for (char c : parameter.name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        Fail(node, item, "the name " + Shown(parameter.name) + " holds a control character");
    }
    const toml::table& entry = Table(*node, item);
    parameter.distribution = ReadDistribution(
        entry, item, {"lognormal_gsd", "uniform", "triangular", "truncate", "transfers", "intakes"},
        1.0);
    // Transfers are read before intakes whatever their order in the file, so claims and messages
    // follow that order.
    for (std::string_view list_key : {"transfers", "intakes"}) {
      const toml::node* list_node = entry.get(list_key);
      if (!list_node) continue;
      const std::string list_path = Child(item, list_key);
      const toml::array& list = Array(*list_node, list_path);
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string member_path = Item(list_path, i);
        const auto* name = list[i].as_string();
        if (!name) Fail(&list[i], member_path, "expected a string, found " + TypeName(list[i]));
        const UncertainTarget target = list_key == "transfers"
                                           ? Transfer(name->get(), list[i], member_path)
                                           : Intake(name->get(), list[i], member_path);
        // Claiming each target also refuses a target listed twice in the same factor.
        Claimed(target, list[i], member_path);
        parameter.targets.push_back(target);
      }
    }
    if (parameter.targets.empty()) {
      Fail(node, item, "a shared factor needs transfers = [...] or intakes = [...] to act on");
    }
    // A lognormal factor can only turn a value of 0 into 0, so each target's model value must be
    // above 0.
    for (const UncertainTarget& target : parameter.targets) {
      if (parameter.distribution.kind == DistributionKind::Lognormal &&
          !(TargetValue(model_, target) > 0)) {
        Fail(node, item, "a lognormal factor cannot vary a value that is 0 in the model");
      }
    }
    CheckLargest(parameter, *node, item);
    Named(parameter.name, *node, item);
    out.parameters.push_back(std::move(parameter));
  }
}

ModelUncertainty UncertaintyReader::Read(const toml::node& node) {
  const std::string root(kRoot);
  // Sections are read in a fixed order (transfers, intakes, then shared), so a shared factor that
  // repeats an earlier target names the earlier entry's path.
  const toml::table& table = Table(node, root);
  OnlyKeys(table, root, {"transfers", "intakes", "shared"});
  ModelUncertainty out;
  if (const toml::node* transfers = table.get("transfers"))
    ReadTargets(Table(*transfers, Child(root, "transfers")), Child(root, "transfers"),
                &UncertaintyReader::Transfer, out);
  if (const toml::node* intakes = table.get("intakes"))
    ReadTargets(Table(*intakes, Child(root, "intakes")), Child(root, "intakes"),
                &UncertaintyReader::Intake, out);
  if (const toml::node* shared = table.get("shared"))
    ReadShared(Table(*shared, Child(root, "shared")), Child(root, "shared"), out);
  // An [uncertainty] table with no parameters, such as an empty one, is refused.
  if (out.parameters.empty()) {
    Fail(&node, root,
         "no uncertain parameter (give [uncertainty.transfers], [uncertainty.intakes] or "
         "[uncertainty.shared])");
  }
  return out;
}

}  // namespace

Result<ModelUncertainty> ReadUncertaintyTable(const toml::node& node, const ChainModel& model,
                                              std::string_view file) {
  // Only Refused is caught, and it becomes the error of the result.
  try {
    return UncertaintyReader(model, file).Read(node);
  } catch (const Refused& refused) {
    return refused.error;
  }
}

}  // namespace zarnel
