#include "model/legacy_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "text/cp437.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// An intake of 1 (or 1 per day) shared among the compartments with a
// positive value in `values` (1..Ncomp), each by its value; nothing when
// every value is 0.
std::optional<ChainIntake> UnitIntake(const Model& model,
                                      const Table<double, kMaxCompartments>& values,
                                      IntakeKind kind) {
  ChainIntake intake;
  intake.kind = kind;
  for (int i = 1; i <= std::min(model.Ncomp, kMaxCompartments); ++i) {
    if (values[i] > 0) intake.into.push_back({i - 1, values[i]});
  }
  if (intake.into.empty()) return std::nullopt;
  if (kind == IntakeKind::Acute) {
    intake.amount_bq = 1;
  } else {
    intake.rate_bq_per_d = 1;
    intake.to_d = model.ChronicIntake;
  }
  return intake;
}

// `intake` as a file states it: its total, and each share as a fraction of
// the total.
void ToFractions(ChainIntake& intake) {
  double total = 0;
  for (const ChainIntake::Share& share : intake.into) total += share.fraction;
  for (ChainIntake::Share& share : intake.into) share.fraction = share.fraction / total;
  (intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d) = total;
}

}  // namespace

double HalfLifeForDecayConstant(double decay_constant) {
  const double ln2 = std::numbers::ln2;
  // ln 2 / (ln 2 / x) is x or a neighbour of it: look a few units in the
  // last place to either side for the half-life that gives x exactly.
  const double guess = ln2 / decay_constant;
  double best = guess;
  auto error = [&](double t) { return std::fabs(ln2 / t - decay_constant); };
  for (double direction : {std::numeric_limits<double>::infinity(), 0.0}) {
    double t = guess;
    for (int k = 0; k < 8; ++k) {
      if (error(t) < error(best)) best = t;
      if (error(best) == 0) return best;
      t = std::nextafter(t, direction);
    }
  }
  return best;
}

ChainModel LegacyChainModel(const Model& model, std::string_view nuclide_name) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  ChainModel chain;
  ChainNuclide nuclide;
  nuclide.name = Cp437ToUtf8(nuclide_name);
  if (model.DecayConstant > 0) {
    nuclide.decay_constant_per_d = model.DecayConstant;
    nuclide.half_life_d = HalfLifeForDecayConstant(model.DecayConstant);
  }
  for (int i = 1; i <= n; ++i) {
    nuclide.compartments.push_back(Cp437ToUtf8(model.NameList[i]));
    nuclide.sink.push_back(IsExcretionName(model.NameList[i]));
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const int t = model.TransferIndex[i][j];
      if (t > 0 && t <= model.Ntran)
        nuclide.transfers.push_back({i - 1, j - 1, model.TransferRate[t]});
    }
  }
  chain.nuclides.push_back(std::move(nuclide));
  if (auto acute = UnitIntake(model, model.Ao, IntakeKind::Acute)) chain.intakes.push_back(*acute);
  // The input rates act while the time is below CTOUT: not at all without it.
  if (model.ChronicIntake > 0) {
    if (auto constant = UnitIntake(model, model.Po, IntakeKind::Constant)) {
      chain.intakes.push_back(*constant);
    }
  }
  for (int k = 1; k <= std::min(model.Ntimes, kMaxTimes); ++k)
    chain.times_d.push_back(model.TimeGrid[k]);
  chain.title = chain.nuclides[0].name;
  return chain;
}

namespace {

// The steps of ChainModelFromLegacy; each refuses what the new form cannot
// hold with the message that says why.

// Every compartment name once.
std::optional<std::string> RepeatedName(const Model& model, const ChainNuclide& nuclide) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k < i; ++k) {
      if (model.NameList[k] == model.NameList[i]) {
        return "the compartment name " + Quoted(nuclide.compartments[i - 1]) +
               " stands twice (as a compartment and as an excretion destination); the new "
               "form needs one compartment per name";
      }
    }
  }
  return std::nullopt;
}

// The transfers in file order: transfer number t is the t-th transfer line;
// a number that no pair refers to was overridden by a later line.
std::optional<std::string> OrderTransfers(const Model& model, ChainNuclide& nuclide) {
  const int n = std::min(model.Ncomp, kMaxCompartments);
  std::vector<std::pair<int, int>> pair_of(model.Ntran + 1, {0, 0});
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const int t = model.TransferIndex[i][j];
      if (t > 0 && t <= model.Ntran) pair_of[t] = {i, j};
    }
  }
  nuclide.transfers.clear();
  for (int t = 1; t <= model.Ntran; ++t) {
    const auto [i, j] = pair_of[t];
    if (i == 0) continue;
    const std::string& from = nuclide.compartments[i - 1];
    if (i == j) return "a transfer from " + Quoted(from) + " to itself";
    if (nuclide.sink[i - 1]) {
      return "a transfer out of the excretion compartment " + Quoted(from) +
             "; in the new form excretion sinks only receive";
    }
    nuclide.transfers.push_back({i - 1, j - 1, model.TransferRate[t]});
  }
  return std::nullopt;
}

// The intakes as fractions; a note when Po is given but never applied.
std::optional<std::string> NormalizeIntakes(const Model& model, ChainModel& chain,
                                            std::vector<std::string>& notes) {
  const ChainNuclide& nuclide = chain.nuclides[0];
  bool any_po = false;
  for (int i = 1; i <= std::min(model.Ncomp, kMaxCompartments); ++i) {
    const std::string name = Quoted(nuclide.compartments[i - 1]);
    if (model.Ao[i] < 0) return "the negative Ao of " + name;
    if (model.Po[i] < 0) return "the negative Po of " + name;
    any_po = any_po || model.Po[i] > 0;
  }
  if (any_po && !(model.ChronicIntake > 0)) {
    notes.push_back(
        "Po is given without a positive CTOUT: the legacy program never "
        "applies it, and neither does this file.");
  }
  if (chain.intakes.empty()) return "no intake: every Ao is 0, and no Po acts";
  for (ChainIntake& intake : chain.intakes) ToFractions(intake);
  return std::nullopt;
}

// The report times, positive and increasing.
std::optional<std::string> CopyReportTimes(const Model& model, ChainModel& chain) {
  const int times = std::min(model.Ntimes, kMaxTimes);
  if (times < 1) return "writim.dat holds no report times";
  chain.times_d.clear();
  for (int k = 1; k <= times; ++k) {
    const double t = model.TimeGrid[k];
    if (!(t > 0)) {
      return "writim.dat: report time " + std::to_string(k) +
             " is not after 0 (the results always begin with a row at 0)";
    }
    if (k > 1 && !(t > model.TimeGrid[k - 1])) {
      return "writim.dat: report time " + std::to_string(k) +
             " does not come after the one before (times must increase)";
    }
    chain.times_d.push_back(t);
  }
  return std::nullopt;
}

// The source groups that are not just one compartment of their name, each
// renamed (with a note) when a compartment or a result column has its name.
void AddSourceGroups(const Model& model, ChainModel& chain, std::vector<std::string>& notes) {
  const ChainNuclide& nuclide = chain.nuclides[0];
  for (int g = 1; g <= std::min(model.Nsource, kMaxCompartments); ++g) {
    const auto& members = model.SourceMembers[g];
    const std::string name = Cp437ToUtf8(model.SourceList[g]);
    if (members[0] == 1 && model.NameList[members[1]] == model.SourceList[g]) continue;
    ChainGroup group;
    group.name = name;
    auto taken = [&](const std::string& candidate) {
      return nuclide.Compartment(candidate) >= 0 || IsReservedName(candidate);
    };
    while (taken(group.name)) group.name += "_group";
    if (group.name != name) {
      notes.push_back("The source group " + Quoted(name) + " is called " + Quoted(group.name) +
                      " here: its name is taken by a compartment or a result column.");
    }
    for (int m = 1; m <= members[0]; ++m) {
      group.compartments.push_back(nuclide.compartments[members[m] - 1]);
    }
    chain.groups.push_back(std::move(group));
  }
}

}  // namespace

Result<LegacyConversion> ChainModelFromLegacy(const Model& model, std::string_view nuclide_name,
                                              std::string_view file) {
  LegacyConversion result;
  ChainModel chain = LegacyChainModel(model, nuclide_name);
  ChainNuclide& nuclide = chain.nuclides[0];
  std::optional<std::string> refusal = RepeatedName(model, nuclide);
  if (!refusal) refusal = OrderTransfers(model, nuclide);
  if (!refusal) refusal = NormalizeIntakes(model, chain, result.notes);
  if (!refusal) refusal = CopyReportTimes(model, chain);
  if (refusal) return InputProblem(std::string(file), 0, std::move(*refusal));
  // The file gives the half-life alone.
  nuclide.decay_constant_per_d = 0;
  AddSourceGroups(model, chain, result.notes);
  result.model = std::move(chain);
  return result;
}

}  // namespace zarnel
