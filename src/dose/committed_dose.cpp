/*
 * Computes the committed dose of each intake of a chain model in one of two ways. DoseFromE50
 * multiplies each intake's activity, from IntakeActivityBq, by the e(50) row that matches its
 * nuclide and route. DoseFromSCoefficients first indexes the tissue weights' targets and the
 * S-coefficients by (nuclide, source region), and maps each compartment to a source region with
 * AssignSources. It then solves the model once per intake through TransformationsPerBq, scales the
 * per-Bq transformations by the intake's activity, groups them by source region and multiplies
 * them by the coefficients. Both paths end in CheckFinite, and the S path then adds warnings for
 * what it had to leave out.
 */
#include "dose/committed_dose.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "solver/chain_solution.h"
#include "text/csv.h"

namespace zarnel {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string IntakeName(std::size_t j) { return "intake[" + std::to_string(j) + "]"; }

// A number of transformations in a message: four significant digits.
std::string Short(double x) {
  char text[32];
  // Four significant digits: 12345.6 becomes "1.235e+04", while 0.5 stays "0.5".
  std::snprintf(text, sizeof text, "%.4g", x);
  return text;
}

// At most this many names are listed in one warning; the rest are counted.
constexpr std::size_t kNamesListed = 8;

// Quotes at most kNamesListed names, separated by commas, and counts the rest: ten names give the
// first eight quoted, then " and 2 more". An empty list gives an empty string.
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kNamesListed; ++i)
    text += (i ? ", " : "") + Quoted(names[i]);
  if (names.size() > kNamesListed)
    text += " and " + std::to_string(names.size() - kNamesListed) + " more";
  return text;
}

// Where each body compartment's transformations go: [nuclide][compartment]
// the source region's name, "" for none (and for the sinks).
using SourceOfCompartment = std::vector<std::vector<std::string>>;

// Builds the [nuclide][compartment] map of source regions. Without a region map each body
// compartment is its own source region. With one, only the compartments its records name get a
// region; all others keep "" and later count as unmapped. An every-nuclide record whose
// compartment is a body compartment of no nuclide refuses the whole map. So does a single-nuclide
// record that names an unknown nuclide, a sink or an absent compartment, with the file, line and
// column.
Result<SourceOfCompartment> AssignSources(const ChainModel& model, std::string_view model_file,
                                          const RegionMap* regions) {
  SourceOfCompartment source(model.nuclides.size());
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    source[n].assign(nuclide.compartments.size(), "");
    // With a region map the loop stops here, so unlisted compartments stay "" instead of taking
    // their own names.
    if (regions) continue;
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c)
      if (!nuclide.sink[c]) source[n][c] = nuclide.compartments[c];
  }
  if (!regions) return source;

  // Gives -1 both for a name the nuclide lacks and for an excretion sink, because sinks never take
  // a source region.
  auto body_compartment = [&](const ChainNuclide& nuclide, const std::string& name) {
    const int c = nuclide.Compartment(name);
    return c >= 0 && !nuclide.sink[static_cast<std::size_t>(c)] ? c : -1;
  };
  // Records for every nuclide first, so that a record for one nuclide
  // overrides them whatever the order of the file.
  for (const RegionAssignment& row : regions->rows) {
    auto refuse = [&](const std::string& column, const std::string& what) {
      return InputProblem(regions->file, row.line, column + ": " + what);
    };
    // An every-nuclide record applies to each nuclide that has that body compartment, and is
    // refused only if none has it. A later such record for the same compartment replaces an
    // earlier one.
    if (row.nuclide == kEveryNuclide) {
      bool any = false;
      for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
        const int c = body_compartment(model.nuclides[n], row.compartment);
        if (c < 0) continue;
        any = true;
        source[n][static_cast<std::size_t>(c)] = row.source;
      }
      if (!any) {
        return refuse("compartment", "no nuclide of " + std::string(model_file) +
                                         " has a body compartment " + Quoted(row.compartment));
      }
      continue;
    }
    // In this pass a single-nuclide record is only checked for the existence of its nuclide; its
    // compartment is applied and checked in the second pass.
    bool known = false;
    for (const ChainNuclide& nuclide : model.nuclides) known = known || nuclide.name == row.nuclide;
    if (!known) {
      return refuse("nuclide",
                    "no nuclide " + Quoted(row.nuclide) + " in " + std::string(model_file));
    }
  }
  // Second pass: single-nuclide records are applied after all every-nuclide records, so they win
  // whatever the file order. Among themselves, the later record wins.
  for (const RegionAssignment& row : regions->rows) {
    if (row.nuclide == kEveryNuclide) continue;
    for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
      const ChainNuclide& nuclide = model.nuclides[n];
      if (nuclide.name != row.nuclide) continue;
      const int c = body_compartment(nuclide, row.compartment);
      if (c < 0) {
        // The -1 from body_compartment is split again here, so the message can say whether the
        // name is a sink or no compartment at all.
        const bool sink = nuclide.Compartment(row.compartment) >= 0;
        return InputProblem(regions->file, row.line,
                            "compartment: " + Quoted(row.compartment) +
                                (sink ? " is an excretion sink of " : " is no compartment of ") +
                                Quoted(nuclide.name) + " in " + std::string(model_file));
      }
      source[n][static_cast<std::size_t>(c)] = row.source;
    }
  }
  return source;
}

// Refuses a dose that overflowed: every number of `dose` must be finite
// (coefficients and intakes are, but their products need not be).
Status CheckFinite(const CommittedDose& dose, std::string_view model_file) {
  // True only if x and each element of more are finite. With e(50) results the per-target vector
  // is empty, so only x is checked.
  auto finite = [](double x, const std::vector<double>& more) {
    bool all = std::isfinite(x);
    for (double y : more) all = all && std::isfinite(y);
    return all;
  };
  // Intakes are checked first, so the error names the first intake whose effective dose,
  // equivalent doses or per-region transformation numbers are not finite.
  for (const IntakeDose& one : dose.intakes) {
    bool all = finite(one.effective_sv, one.equivalent_sv);
    for (const SourceRegionTransformations& region : one.sources)
      all = all && std::isfinite(region.number);
    if (!all) {
      return InputProblem(std::string(model_file), 0,
                          IntakeName(one.intake) +
                              ": the dose is too large to be a number (the intake or a "
                              "coefficient is far too large)");
    }
  }
  // Sums over the intakes can overflow even when the dose of each intake is finite, so the totals
  // get their own check.
  if (!finite(dose.effective_sv, dose.equivalent_sv)) {
    return InputProblem(std::string(model_file), 0,
                        "the total dose is too large to be a number (the intakes or coefficients "
                        "are far too large)");
  }
  return {};
}

}  // namespace

// Example: a constant intake of 2 Bq/d over [10, 375) d gives 2 × 365 = 730 Bq. An acute intake
// gives its amount, whatever its at_d.
double IntakeActivityBq(const ChainIntake& intake) {
  return intake.kind == IntakeKind::Acute ? intake.amount_bq
                                          : intake.rate_bq_per_d * (intake.to_d - intake.from_d);
}

Result<CompartmentTransformations> TransformationsPerBq(const ChainModel& model,
                                                        const ChainIntake& intake,
                                                        double commitment_d) {
  // Written as !(x > 0) so that NaN, for which every comparison is false, is refused along with
  // zero and negatives; isfinite refuses infinity.
  if (!(commitment_d > 0) || !std::isfinite(commitment_d)) {
    return InputProblem("", 0, "the commitment period must be a positive number of days");
  }
  // Replaces the intake by 1 Bq taken in at once at t = 0, with the same nuclide and into
  // fractions. The result is per Bq, and the caller scales it.
  ChainIntake unit;
  unit.nuclide = intake.nuclide;
  unit.into = intake.into;
  unit.kind = IntakeKind::Acute;
  unit.amount_bq = 1;
  unit.at_d = 0;
  // Solves a copy, so the caller's model keeps its intakes, groups and times. Groups are cleared,
  // and the only output time is the end of the commitment period.
  ChainModel alone = model;
  alone.intakes = {unit};
  alone.groups.clear();
  alone.times_d = {commitment_d};
  Result<ChainTable> solved = SolveChainModel(alone);
  if (!solved) return InputProblem("", 0, "cannot solve the model: " + solved.error().message);
  const ChainTable& table = *solved;
  std::map<std::string, std::size_t, std::less<>> column;
  for (std::size_t i = 0; i < table.columns.size(); ++i) column.emplace(table.columns[i], i);
  const std::size_t last = table.Rows() - 1;

  CompartmentTransformations u(model.nuclides.size());
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    u[n].assign(nuclide.compartments.size(), 0.0);
    // Stable nuclides and sinks keep 0. DoseFromSCoefficients skips zero numbers, so they give
    // neither dose nor warning.
    if (nuclide.DecayConstant() == 0) continue;  // stable: no transformations
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      if (nuclide.sink[c]) continue;
      const auto it = column.find(nuclide.name + ":U:" + nuclide.compartments[c]);
      // If the column of a body compartment of a radioactive nuclide is missing, the result is
      // refused instead of counting zero.
      if (it == column.end()) {
        return InputProblem("", 0,
                            "the solution has no transformations of " + Quoted(nuclide.name) +
                                " in " + Quoted(nuclide.compartments[c]));
      }
      u[n][c] = table.At(last, it->second);
    }
  }
  return u;
}

Result<CommittedDose> DoseFromE50(const ChainModel& model, std::string_view model_file,
                                  const E50Table& e50) {
  CommittedDose dose;
  for (std::size_t j = 0; j < model.intakes.size(); ++j) {
    const ChainIntake& intake = model.intakes[j];
    const std::string& nuclide = model.nuclides[static_cast<std::size_t>(intake.nuclide)].name;
    if (intake.route.empty()) {
      return InputProblem(std::string(model_file), 0,
                          IntakeName(j) +
                              ": no route (e.g. route = \"ingestion\"), so no e(50) "
                              "coefficient can be chosen for the intake of " +
                              Quoted(nuclide));
    }
    // Scans every row and keeps the last match, so a repeated nuclide and route uses the row lower
    // in the table.
    const E50Coefficient* found = nullptr;
    for (const E50Coefficient& row : e50.rows) {
      if (row.nuclide == nuclide && row.route == intake.route) found = &row;
    }
    if (!found) {
      return InputProblem(e50.file, 0,
                          "no coefficient for nuclide " + Quoted(nuclide) + " and route " +
                              Quoted(intake.route) + " (" + IntakeName(j) + " of " +
                              std::string(model_file) + ")");
    }
    IntakeDose one;
    one.intake = j;
    one.intake_bq = IntakeActivityBq(intake);
    one.sv_per_bq = found->sv_per_bq;
    // Example: 730 Bq with 1e-8 Sv/Bq gives 7.3e-6 Sv.
    one.effective_sv = one.intake_bq * found->sv_per_bq;
    dose.effective_sv += one.effective_sv;
    dose.intakes.push_back(std::move(one));
  }
  // A result that is not finite refuses the whole computation, not just the one intake.
  if (auto finite = CheckFinite(dose, model_file); !finite) return finite.error();
  return dose;
}

Result<CommittedDose> DoseFromSCoefficients(const ChainModel& model, std::string_view model_file,
                                            const SCoefficientTable& s, const RegionMap* regions,
                                            const TissueWeights& weights, double commitment_d) {
  CommittedDose dose;
  std::map<std::string, std::size_t, std::less<>> target_index;
  double weight_sum = 0;
  // Targets, weights and the per-target sums follow the order of the weights file. Each later
  // per-target vector uses these indices.
  for (const TissueWeight& row : weights.rows) {
    target_index.emplace(row.target, dose.targets.size());
    dose.targets.push_back(row.target);
    dose.weights.push_back(row.weight);
    weight_sum += row.weight;
  }
  const std::size_t targets = dose.targets.size();
  dose.equivalent_sv.assign(targets, 0.0);

  // The coefficients of the model's nuclides: (nuclide, source) -> per target.
  std::map<std::pair<int, std::string>, std::vector<const SCoefficient*>> coefficients;
  // Rows for nuclides not in the model are skipped. A row's nuclide index is that of the last
  // model nuclide with that name.
  for (const SCoefficient& row : s.rows) {
    int n = -1;
    for (std::size_t i = 0; i < model.nuclides.size(); ++i)
      if (model.nuclides[i].name == row.nuclide) n = static_cast<int>(i);
    if (n < 0) continue;
    const auto target = target_index.find(row.target);
    // A coefficient of a model nuclide for a target without a weight is refused, listing the
    // weights' targets, instead of being dropped.
    if (target == target_index.end()) {
      std::string listed;
      for (const std::string& name : dose.targets) listed += (listed.empty() ? "" : ", ") + name;
      return InputProblem(s.file, row.line,
                          "target: " + Quoted(row.target) + " is not a target of " + weights.file +
                              " (its targets are " + listed + ")");
    }
    // Each (nuclide, source) gets one slot per target, nullptr where the table has no row. A
    // repeated row for the same target replaces the earlier one.
    auto& per_target = coefficients[{n, row.source}];
    per_target.resize(targets, nullptr);
    per_target[target->second] = &row;
  }

  auto assigned = AssignSources(model, model_file, regions);
  if (!assigned) return assigned.error();
  const SourceOfCompartment& source_of = *assigned;

  // What is left out, summed over the intakes, in order of appearance.
  std::vector<std::tuple<int, std::size_t, double>> unmapped;  // nuclide, compartment, number
  std::vector<std::tuple<int, std::string, double, std::vector<std::string>>>
      uncovered;  // nuclide, source, number, targets without a coefficient

  for (std::size_t j = 0; j < model.intakes.size(); ++j) {
    const ChainIntake& intake = model.intakes[j];
    // One exact solve per intake, because each intake may have its own nuclide and fractions.
    auto per_bq = TransformationsPerBq(model, intake, commitment_d);
    if (!per_bq) {
      // The solver's error carries no file and no intake, so both are filled in here.
      Error error = per_bq.error();
      error.file = std::string(model_file);
      error.message = IntakeName(j) + ": " + error.message;
      return error;
    }
    IntakeDose one;
    one.intake = j;
    one.intake_bq = IntakeActivityBq(intake);
    one.equivalent_sv.assign(targets, 0.0);
    for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
      const ChainNuclide& nuclide = model.nuclides[n];
      for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
        // Example: 730 Bq with 0.5 transformations per Bq gives 365. Zero numbers, which include
        // every sink and stable nuclide, add no source region and no warning.
        const double number = one.intake_bq * (*per_bq)[n][c];
        if (number == 0) continue;
        const std::string& source = source_of[n][c];
        // Without a region map only sinks have an empty source, and their numbers are 0. So
        // unmapped transformations arise only with a region map.
        if (source.empty()) {
          bool seen = false;
          for (auto& [un, uc, total] : unmapped) {
            if (un == static_cast<int>(n) && uc == c) total += number, seen = true;
          }
          if (!seen) unmapped.emplace_back(static_cast<int>(n), c, number);
          continue;
        }
        // Compartments mapped to the same region of the same nuclide add into one entry, kept in
        // order of first appearance.
        bool seen = false;
        for (SourceRegionTransformations& region : one.sources) {
          if (region.nuclide == static_cast<int>(n) && region.source == source) {
            region.number += number;
            seen = true;
          }
        }
        if (!seen) one.sources.push_back({static_cast<int>(n), source, number});
      }
    }
    for (const SourceRegionTransformations& region : one.sources) {
      const auto found = coefficients.find({region.nuclide, region.source});
      std::vector<std::string> missing;
      for (std::size_t t = 0; t < targets; ++t) {
        // found->second has one slot per target from the resize above, so t is in range whenever
        // the key exists.
        const SCoefficient* row = found == coefficients.end() ? nullptr : found->second[t];
        if (!row) {
          missing.push_back(dose.targets[t]);
          continue;
        }
        one.equivalent_sv[t] += region.number * row->sv_per_transformation;
      }
      // A region with a coefficient for every target contributes in full. The others still add
      // what they have, and the missing target names are kept from the first intake that met the
      // region.
      if (missing.empty()) continue;
      bool seen = false;
      for (auto& [un, us, total, names] : uncovered) {
        if (un == region.nuclide && us == region.source) total += region.number, seen = true;
      }
      if (!seen) uncovered.emplace_back(region.nuclide, region.source, region.number, missing);
    }
    // E_j = sum of w_T H_T,j. Example: weights 0.12 and 0.88 with H of 1e-3 and 2e-4 Sv give
    // 1.2e-4 + 1.76e-4 = 2.96e-4 Sv.
    for (std::size_t t = 0; t < targets; ++t) {
      one.effective_sv += dose.weights[t] * one.equivalent_sv[t];
      dose.equivalent_sv[t] += one.equivalent_sv[t];
    }
    dose.effective_sv += one.effective_sv;
    dose.intakes.push_back(std::move(one));
  }

  // A dose that is not finite is refused before any warning is built; the warnings below never
  // stop the result.
  if (auto finite = CheckFinite(dose, model_file); !finite) return finite.error();
  // Weights that miss 1 by more than kWeightSumTolerance only warn; the dose is still computed
  // with the weights as given.
  if (std::fabs(weight_sum - 1) > kWeightSumTolerance) {
    dose.warnings.push_back(InputProblem(
        weights.file, 0,
        "the tissue weights add up to " + CsvNumber(weight_sum) + ", not 1 (within 1e-6)"));
  }
  // Unmapped transformations are reported against the region map file when there is one, else
  // against the model file.
  for (const auto& [n, c, number] : unmapped) {
    const ChainNuclide& nuclide = model.nuclides[static_cast<std::size_t>(n)];
    dose.warnings.push_back(InputProblem(
        regions ? regions->file : std::string(model_file), 0,
        "compartment " + Quoted(nuclide.compartments[c]) + " of " + Quoted(nuclide.name) + " has " +
            Short(number) + " transformations and no source region: they give no dose"));
  }
  // The wording follows the number of missing targets, one target or several.
  for (const auto& [n, source, number, missing] : uncovered) {
    const ChainNuclide& nuclide = model.nuclides[static_cast<std::size_t>(n)];
    dose.warnings.push_back(
        InputProblem(s.file, 0,
                     "source region " + Quoted(source) + " of " + Quoted(nuclide.name) + " has " +
                         Short(number) + " transformations and no S-coefficient for the target" +
                         (missing.size() == 1 ? " " : "s ") + NameList(missing) +
                         ": no dose from it to " + (missing.size() == 1 ? "that target" : "them")));
  }
  return dose;
}

}  // namespace zarnel
