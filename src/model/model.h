// The model store: every table of a run, with fixed capacities and 1-based
// numbering. Entry 0 of a table is never used for a compartment, transfer,
// group or time; numbers 1..capacity address the entries.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "text/report_times.h"

namespace zarnel {

inline constexpr int kMaxCompartments = 70;
inline constexpr int kMaxOrdinaryCompartments = 67;  // slots 68-70 are held for the excretion names
inline constexpr int kExcretaSlot = 68;
inline constexpr int kFecesSlot = 69;
inline constexpr int kUrineSlot = 70;
inline constexpr int mtran = 60;  // inflows or outflows per compartment
inline constexpr int kMaxTransfers = 200;
inline constexpr int kStepSizes = 5;
inline constexpr int kStepBounds = 4;
// SourceList holds every source group and the "Total" entry appended after the run.
inline constexpr int kMaxSources = kMaxCompartments + 1;

// ln 2 cut to seven decimals, as the legacy models take it: the decay
// constant of a half-life THALF (days) is kLegacyLn2 / THALF per day.
inline constexpr double kLegacyLn2 = 0.6931471;

// The names of the excretion compartments: transfer destinations that
// collect what leaves the body and do not decay.
bool IsExcretionName(std::string_view name);

template <typename T, int N>
using Table = std::array<T, N + 1>;  // entries 1..N; entry 0 unused
template <typename T, int N, int M>
using Table2 = std::array<std::array<T, M + 1>, N + 1>;

struct Model {
  int Ncomp = 0;             // compartments 1..Ncomp
  int Ntran = 0;             // transfer lines read
  int OutflowTotal = 0;      // sum of OutflowCount
  int Nsource = 0;           // entries of SourceList
  int Ntimes = 0;            // report times in TimeGrid
  double Thalf = 0;          // half-life as read (days); 0 without a THALF line
  double DecayConstant = 0;  // per day, kLegacyLn2 / Thalf; 0 without a THALF line
  double ChronicIntake = 0;  // days the input rates Po act; 0 without a CTOUT line
  // writim.dat held more report times than TimeGrid takes: the run reports
  // the first kMaxTimes only and is incomplete.
  bool times_cut = false;

  Table<std::string, kMaxCompartments> NameList{};  // lower case
  Table<double, kMaxCompartments> Ao{};             // activity at time 0 (fraction of intake)
  Table<double, kMaxCompartments> Po{};             // input rate (fraction of intake per day)
  Table<double, kMaxTransfers> TransferRate{};      // per day, by transfer number
  // Transfer number from a source to a destination compartment; 0 = none.
  Table2<int, kMaxCompartments, kMaxCompartments> TransferIndex{};

  Table2<int, kMaxCompartments, mtran> InflowDonor{};  // donors, ascending
  Table<int, kMaxCompartments> InflowCount{};
  Table2<int, kMaxCompartments, mtran> OutflowTransfer{};  // transfer numbers, by destination
  Table<int, kMaxCompartments> OutflowCount{};

  Table<std::string, kMaxSources> SourceList{};
  // Entry 0: number of members; entries 1..count: member compartments, ascending.
  std::array<std::array<int, kMaxCompartments + 1>, kMaxSources + 1> SourceMembers{};

  Table<double, kMaxCompartments> Activity{};          // at the solver's current time
  Table<double, kMaxCompartments> ActivityIntegral{};  // over the latest step (activity x day)

  Table<double, kMaxTimes> TimeGrid{};   // report times, days
  Table<double, kStepSizes> StepSize{};  // days
  Table<int, kStepBounds> StepBound{};   // cumulative step numbers
};

// Clears the solver state, blanks every name to " " and clears TransferIndex;
// called once, just before the model file is read.
void ResetModel(Model& model);

}  // namespace zarnel
