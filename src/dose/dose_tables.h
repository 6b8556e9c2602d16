// The tables a user brings to compute a committed dose, read from CSV text:
// committed effective dose coefficients per intake route, S-coefficients per
// source region and target, the map from compartments to source regions,
// and tissue weighting factors. ZARNEL ships none of these numbers; the
// user takes them from the publications that give them.
//
// Every table has a header row that names its columns (further columns are
// allowed and not used, e.g. a note) and one record a line; '#' lines are
// comments. A reader refuses, naming the file, the line and the column: a
// missing column, an empty name, a number that is not a finite number of 0
// or more, and a record that repeats the key of an earlier one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace zarnel {

// `nuclide,intake_route,sv_per_bq`: committed effective dose per unit
// intake (Sv/Bq) by nuclide and intake route (free text, compared exactly).
struct E50Coefficient {
  std::string nuclide;
  std::string route;
  double sv_per_bq = 0;
  int line = 0;  // line of the record in the file
};
struct E50Table {
  std::string file;
  std::vector<E50Coefficient> rows;  // in file order; no (nuclide, route) twice
};
Result<E50Table> ReadE50Table(std::string_view text, std::string_view file);

// `nuclide,source,target,sv_per_transformation`: S(target <- source), the
// equivalent dose to the target per nuclear transformation of the nuclide
// in the source region (Sv).
struct SCoefficient {
  std::string nuclide;
  std::string source;
  std::string target;
  double sv_per_transformation = 0;
  int line = 0;
};
struct SCoefficientTable {
  std::string file;
  std::vector<SCoefficient> rows;  // in file order; no (nuclide, source, target) twice
};
Result<SCoefficientTable> ReadSCoefficientTable(std::string_view text, std::string_view file);

// The nuclide of a region map record that stands for every nuclide.
inline constexpr std::string_view kEveryNuclide = "*";

// `nuclide,compartment,source`: the source region that a compartment of a
// nuclide (or of every nuclide: "*") belongs to.
struct RegionAssignment {
  std::string nuclide;  // a nuclide's name, or kEveryNuclide
  std::string compartment;
  std::string source;
  int line = 0;
};
struct RegionMap {
  std::string file;
  std::vector<RegionAssignment> rows;  // in file order; no (nuclide, compartment) twice
};
Result<RegionMap> ReadRegionMap(std::string_view text, std::string_view file);

// `target,weight`: the tissue weighting factor of a target (dimensionless).
struct TissueWeight {
  std::string target;
  double weight = 0;
  int line = 0;
};
struct TissueWeights {
  std::string file;
  std::vector<TissueWeight> rows;  // in file order; no target twice
};
Result<TissueWeights> ReadTissueWeights(std::string_view text, std::string_view file);

}  // namespace zarnel
