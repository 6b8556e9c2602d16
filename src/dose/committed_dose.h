// Committed dose from the coefficients the user supplies (dose_tables.h):
//
//   from committed effective dose coefficients e(50) (Sv/Bq):
//     E_j = I_j e(nuclide_j, route_j)
//   from S-coefficients (Sv per nuclear transformation) and tissue weights:
//     H_T,j = sum over nuclides n and source regions S of  U~_n,S,j  S_n(T <- S)
//     E_j   = sum over targets T of  w_T H_T,j
//
// I_j is the activity that intake j takes in (Bq). U~_n,S,j is the number of
// nuclear transformations of nuclide n in source region S (the sum over the
// compartments mapped to S) caused by intake j, from the moment of the intake
// to the end of its commitment period (50 years by default), from the
// model's exact solution. The totals are the sums over the intakes.
//
// A constant intake of rate R (Bq/d) over [t1, t2) is committed day by day:
// the activity taken in at each moment t is followed for the commitment
// period from t. The model does not change with time, so each of these
// commitments is the same multiple of the commitment of a unit acute intake
// with the same fractions, and the constant intake's U~ is R (t2 - t1) times
// that of 1 Bq taken in at once: I_j = R (t2 - t1). Its last transformations
// counted are those up to t2 plus the commitment period.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dose/dose_tables.h"
#include "model/chain_model.h"
#include "text/result.h"

namespace zarnel {

// Days in a year of the commitment period (a Julian year).
inline constexpr double kDaysPerYear = 365.25;
// The commitment period of an adult's committed dose (years).
inline constexpr double kDefaultCommitmentY = 50;
// Tissue weights must add up to 1 within this, else a warning.
inline constexpr double kWeightSumTolerance = 1e-6;

// Numbers of nuclear transformations: [nuclide][compartment], nuclides in
// model order, compartments in file order; 0 in the excretion sinks and for
// a stable nuclide (which has no transformations and gives no dose).
using CompartmentTransformations = std::vector<std::vector<double>>;

// The activity that `intake` takes in (Bq): the amount of an acute intake,
// rate x duration for a constant one.
double IntakeActivityBq(const ChainIntake& intake);

// The number of nuclear transformations in each compartment per Bq taken in
// by `intake` (a member of `model`'s intakes or one like it), counted from
// the moment of intake over `commitment_d` days (> 0, finite): the exact
// solution of `model` with a unit acute intake of the same nuclide and
// fractions at t = 0 and no other intake, at t = commitment_d. By the
// model's time invariance this holds for an acute intake at any time, and
// for a constant intake per Bq of its total (see above).
Result<CompartmentTransformations> TransformationsPerBq(const ChainModel& model,
                                                        const ChainIntake& intake,
                                                        double commitment_d);

// The transformations of one nuclide in one source region.
struct SourceRegionTransformations {
  int nuclide = 0;     // index into the model's nuclides
  std::string source;  // the source region's name
  double number = 0;   // transformations over the commitment period
};

// The dose of one intake.
struct IntakeDose {
  std::size_t intake = 0;  // index into the model's intakes
  double intake_bq = 0;    // activity taken in (Bq)
  double effective_sv = 0;
  std::vector<double> equivalent_sv;  // per target (S-coefficients; empty with e(50))
  std::vector<SourceRegionTransformations> sources;  // S-coefficients: in order of appearance
  double sv_per_bq = 0;                              // e(50): the coefficient used
};

// The committed dose of every intake of a model, their sums, and what the
// computation had to leave out.
struct CommittedDose {
  std::vector<std::string> targets;   // S-coefficients: the weights' targets in file order
  std::vector<double> weights;        // per target
  std::vector<IntakeDose> intakes;    // in model order
  double effective_sv = 0;            // sum over the intakes
  std::vector<double> equivalent_sv;  // per target, sum over the intakes
  // Suspect or incomplete results (status 3): tissue weights that do not add
  // up to 1, compartments with transformations that map to no source region,
  // source regions with transformations and no coefficient for a target.
  std::vector<Error> warnings;
};

// E_j = I_j e(50) for each intake of `model` (read from `model_file`). An
// intake without a route, or with no row of its nuclide and route in the
// table, is refused, naming it.
Result<CommittedDose> DoseFromE50(const ChainModel& model, std::string_view model_file,
                                  const E50Table& e50);

// H_T and E of each intake of `model` (read from `model_file`) from
// S-coefficients and tissue weights, over `commitment_d` days from each
// intake. `regions` maps compartments to source regions; without it (null)
// each compartment is a source region of its own name. Refused, naming the
// file, line and column: an S-coefficient of a model nuclide for a target
// that the weights do not list, a region map record of a nuclide the model
// lacks or of a compartment that is no body compartment of it. Rows of the
// S table for other nuclides or source regions are not used (a table may
// serve many models).
Result<CommittedDose> DoseFromSCoefficients(const ChainModel& model, std::string_view model_file,
                                            const SCoefficientTable& s, const RegionMap* regions,
                                            const TissueWeights& weights, double commitment_d);

}  // namespace zarnel
