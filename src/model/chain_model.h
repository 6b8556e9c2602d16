// A model of the second form: several nuclides joined by decay chains, each
// with its own compartments, excretion sinks and transfers; any number of
// acute and constant intakes; the output times and named groups. Plain data,
// as the TOML reader returns it after checking it whole (toml_model.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model_uncertainty.h"  // beside it, also where it is installed

namespace zarnel {

// A first-order transfer between two compartments of one nuclide.
struct ChainTransfer {
  int from = 0;           // compartment index within the nuclide
  int to = 0;             // compartment index within the nuclide
  double rate_per_d = 0;  // per day, 0 or more
};

// A daughter of a nuclide and the fraction of the parent's decays that make it.
struct ChainDaughter {
  int nuclide = 0;       // index into ChainModel::nuclides
  double branching = 0;  // fraction of decays, 0..1
};

// Where a daughter atom born in a parent compartment that the daughter lacks goes.
struct ChainBirthPlace {
  std::string parent_compartment;  // name of a parent's compartment
  int compartment = 0;             // the daughter's compartment index
};

struct ChainNuclide {
  std::string name;        // e.g. "Sr-90"
  double half_life_d = 0;  // days; 0 for a stable nuclide (no decay)
  // The decay constant per day where the model gives it apart from the
  // half-life: a legacy model's 0.6931471 / THALF (ln 2 cut to seven
  // decimals), which no half-life gives to the last bit. 0: ln 2 /
  // half_life_d, as for every model read from TOML.
  double decay_constant_per_d = 0;
  std::vector<std::string> compartments;  // in file order
  std::vector<bool> sink;                 // per compartment: an excretion sink
  std::vector<ChainTransfer> transfers;   // in file order
  std::vector<ChainDaughter> daughters;   // in file order
  std::vector<ChainBirthPlace> born_in;   // in file order

  // Decay constant (per day): decay_constant_per_d when given, else
  // ln 2 / half_life_d, 0 for a stable nuclide.
  double DecayConstant() const;
  // Index of the compartment called `compartment` (exact bytes), or -1.
  int Compartment(std::string_view compartment) const;
  // Where a daughter atom of this nuclide born in the parent compartment
  // `parent_compartment` goes: the compartment of the same name, else the
  // one born_in names; -1 when neither exists.
  int BirthCompartment(std::string_view parent_compartment) const;
};

enum class IntakeKind { Acute, Constant };

// An intake of one nuclide, spread over compartments by fractions.
struct ChainIntake {
  struct Share {
    int compartment = 0;  // compartment index within the nuclide
    double fraction = 0;  // fraction of the intake, 0 or more
  };
  int nuclide = 0;  // index into ChainModel::nuclides
  std::vector<Share> into;
  std::string route;  // how it was taken in ("ingestion", ...), as written; "" when not given
  IntakeKind kind = IntakeKind::Acute;
  double amount_bq = 0;      // acute: activity taken in (Bq)
  double at_d = 0;           // acute: time of the intake (days)
  double rate_bq_per_d = 0;  // constant: activity taken in per day (Bq/d)
  double from_d = 0;         // constant: start (days), inclusive
  double to_d = 0;           // constant: end (days), exclusive
  // Unknowns that `zarnel fit` estimates; the TOML reader accepts them only
  // when asked to (toml_model.h), so every other model has numbers here.
  bool fit_amount = false;  // amount_bq (acute) or rate_bq_per_d (constant) is unknown
  bool fit_time = false;    // acute: at_d is unknown, somewhere in [earliest_d, latest_d]
  double earliest_d = 0;    // fit_time: the window (days, may be negative), earliest_d < latest_d
  double latest_d = 0;
  int line = 0;  // line of its [[intake]] table in the model file; 0 when not read from one
};

// A named sum over compartments, formed for every nuclide that has at least
// one of them: each member's activity times its weight (a published organ
// content may add a share of the blood to the organ's own compartments).
struct ChainGroup {
  std::string name;
  std::vector<std::string> compartments;
  // Per member, finite and >= 0; empty: every weight is 1.
  std::vector<double> weights;

  // The weight of member `m`.
  double Weight(std::size_t m) const { return weights.empty() ? 1.0 : weights[m]; }
};

struct ChainModel {
  std::string title;
  std::vector<ChainNuclide> nuclides;  // in file order
  std::vector<ChainIntake> intakes;    // in file order
  std::vector<double> times_d;         // output times (days), > 0, strictly increasing
  std::vector<ChainGroup> groups;      // in file order
  ModelUncertainty uncertainty;        // [uncertainty]: empty when the file has none
};

// The nuclides in an order with every parent before its daughters (file
// order where the chains leave a choice). The model must have no cycles.
std::vector<int> ParentsFirstOrder(const ChainModel& model);

// True when some intake of `model` has an unknown amount or time.
bool HasUnknowns(const ChainModel& model);

// True for the names of the urine sinks ("urine" in any letter case) and of
// the faeces sinks ("feces" or "faeces" in any letter case).
bool IsUrineName(std::string_view name);
bool IsFecesName(std::string_view name);

// The quantities that every nuclide has in the results after its
// compartments and groups (see solver/chain_solution.h), by the part of
// their column name after "NUCLIDE:".
inline constexpr std::string_view kUrineFlowColumn = "urine_per_d";
inline constexpr std::string_view kFecesFlowColumn = "feces_per_d";
inline constexpr std::string_view kUrineSampleColumn = "urine_24h";
inline constexpr std::string_view kFecesSampleColumn = "feces_24h";
inline constexpr std::string_view kBodyColumn = "body";
inline constexpr std::array<std::string_view, 5> kNuclideColumns = {
    kUrineFlowColumn, kFecesFlowColumn, kUrineSampleColumn, kFecesSampleColumn, kBodyColumn};

// True for a name that a compartment or group may not take: the name of one
// of kNuclideColumns.
bool IsReservedName(std::string_view name);

}  // namespace zarnel
