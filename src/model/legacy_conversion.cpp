#include "model/legacy_conversion.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "text/cp437.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Column names that every nuclide has in the results.
bool IsResultColumnName(std::string_view name) {
  return name == "body" || name == "urine_per_d" || name == "feces_per_d" || name == "urine_24h" ||
         name == "feces_24h";
}

// An intake spread over the compartments with a positive value in `values`
// (1..Ncomp): the total, and each value's share of it.
bool SpreadIntake(const Model& model, const Table<double, kMaxCompartments>& values,
                  ChainIntake& intake, double& total) {
  total = 0;
  for (int i = 1; i <= model.Ncomp; ++i) {
    if (values[i] > 0) total += values[i];
  }
  if (!(total > 0)) return false;
  for (int i = 1; i <= model.Ncomp; ++i) {
    if (values[i] > 0) intake.into.push_back({i - 1, values[i] / total});
  }
  return true;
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

LegacyConversion ChainModelFromLegacy(const Model& model, int Ntimes, std::string_view nuclide_name,
                                      std::string_view file) {
  LegacyConversion result;
  auto fail = [&](std::string message) {
    result.error = InputError{std::string(file), 0, std::move(message)};
    return result;
  };
  const int n = std::min(model.Ncomp, kMaxCompartments);

  ChainModel chain;
  ChainNuclide nuclide;
  nuclide.name = Cp437ToUtf8(nuclide_name);
  if (model.DecayConstant > 0) nuclide.half_life_d = HalfLifeForDecayConstant(model.DecayConstant);
  for (int i = 1; i <= n; ++i) {
    const std::string name = Cp437ToUtf8(model.NameList[i]);
    for (int k = 1; k < i; ++k) {
      if (model.NameList[k] == model.NameList[i]) {
        return fail("the compartment name " + Quoted(name) +
                    " stands twice (as a compartment and as an excretion destination); the new "
                    "form needs one compartment per name");
      }
    }
    nuclide.compartments.push_back(name);
    nuclide.sink.push_back(IsExcretionName(model.NameList[i]));
  }

  // Transfers in file order: transfer number t is the t-th transfer line;
  // a number that no pair refers to was overridden by a later line.
  std::vector<std::pair<int, int>> pair_of(model.Ntran + 1, {0, 0});
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const int t = model.TransferIndex[i][j];
      if (t > 0 && t <= model.Ntran) pair_of[t] = {i, j};
    }
  }
  for (int t = 1; t <= model.Ntran; ++t) {
    const auto [i, j] = pair_of[t];
    if (i == 0) continue;
    const std::string& from = nuclide.compartments[i - 1];
    if (i == j) return fail("a transfer from " + Quoted(from) + " to itself");
    if (nuclide.sink[i - 1]) {
      return fail("a transfer out of the excretion compartment " + Quoted(from) +
                  "; in the new form excretion sinks only receive");
    }
    nuclide.transfers.push_back({i - 1, j - 1, model.TransferRate[t]});
  }
  chain.nuclides.push_back(std::move(nuclide));

  for (int i = 1; i <= n; ++i) {
    const std::string name = Quoted(chain.nuclides[0].compartments[i - 1]);
    if (model.Ao[i] < 0) return fail("the negative Ao of " + name);
    if (model.Po[i] < 0) return fail("the negative Po of " + name);
  }
  ChainIntake acute;
  acute.kind = IntakeKind::Acute;
  if (SpreadIntake(model, model.Ao, acute, acute.amount_bq)) chain.intakes.push_back(acute);
  ChainIntake constant;
  constant.kind = IntakeKind::Constant;
  double po_total = 0;
  if (SpreadIntake(model, model.Po, constant, po_total)) {
    if (model.ChronicIntake > 0) {
      constant.rate_bq_per_d = po_total;
      constant.to_d = model.ChronicIntake;
      chain.intakes.push_back(constant);
    } else {
      result.notes.push_back(
          "Po is given without a positive CTOUT: the legacy program never "
          "applies it, and neither does this file.");
    }
  }
  if (chain.intakes.empty()) return fail("no intake: every Ao is 0, and no Po acts");

  const int times = std::min(Ntimes, kMaxTimes);
  if (times < 1) return fail("writim.dat holds no report times");
  for (int k = 1; k <= times; ++k) {
    const double t = model.TimeGrid[k];
    if (!(t > 0)) {
      return fail("writim.dat: report time " + std::to_string(k) +
                  " is not after 0 (the results always begin with a row at 0)");
    }
    if (k > 1 && !(t > model.TimeGrid[k - 1])) {
      return fail("writim.dat: report time " + std::to_string(k) +
                  " does not come after the one before (times must increase)");
    }
    chain.times_d.push_back(t);
  }

  // Source groups: those that are not just one compartment of their name.
  for (int g = 1; g <= std::min(model.Nsource, kMaxCompartments); ++g) {
    const auto& members = model.SourceMembers[g];
    const std::string name = Cp437ToUtf8(model.SourceList[g]);
    if (members[0] == 1 && model.NameList[members[1]] == model.SourceList[g]) continue;
    ChainGroup group;
    group.name = name;
    auto taken = [&](const std::string& candidate) {
      return chain.nuclides[0].Compartment(candidate) >= 0 || IsResultColumnName(candidate);
    };
    while (taken(group.name)) group.name += "_group";
    if (group.name != name) {
      result.notes.push_back("The source group " + Quoted(name) + " is called " +
                             Quoted(group.name) +
                             " here: its name is taken by a compartment or a result column.");
    }
    for (int m = 1; m <= members[0]; ++m) {
      group.compartments.push_back(chain.nuclides[0].compartments[members[m] - 1]);
    }
    chain.groups.push_back(std::move(group));
  }
  chain.title = chain.nuclides[0].name;
  result.model = std::move(chain);
  return result;
}

}  // namespace zarnel
