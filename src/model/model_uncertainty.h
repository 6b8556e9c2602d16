// The uncertain parameters of a model of the second form: which numbers of
// the model (transfer rates, intake amounts, intake fractions) vary, and by
// which distribution. Plain data, as the TOML reader returns it in the
// model's [uncertainty] table (model/uncertainty_toml.h).
#pragma once

#include <string>
#include <vector>

namespace zarnel {

struct ChainModel;

enum class DistributionKind { Lognormal, Uniform, Triangular };

// A continuous distribution, optionally truncated to [truncate_low,
// truncate_high]. Values are in the unit of the quantity (per day, Bq,
// fraction), or plain factors for a shared factor.
struct Distribution {
  DistributionKind kind = DistributionKind::Lognormal;
  double median = 1;  // lognormal: the median, > 0
  double gsd = 1;     // lognormal: the geometric standard deviation, > 1
  double low = 0;     // uniform, triangular: the least value
  double mode = 0;    // triangular: the most likely value
  double high = 0;    // uniform, triangular: the greatest value
  bool truncated = false;
  double truncate_low = 0;   // truncated: no value below
  double truncate_high = 0;  // truncated: no value above
};

enum class UncertainQuantity {
  TransferRate,    // a nuclide's transfer rate (per day)
  IntakeAmount,    // an acute intake's amount (Bq) or a constant one's rate (Bq/d)
  IntakeFraction,  // the fraction of an intake that goes into one compartment
};

// One number of the model that an uncertain parameter sets.
struct UncertainTarget {
  UncertainQuantity quantity = UncertainQuantity::TransferRate;
  int nuclide = 0;   // TransferRate: index into ChainModel::nuclides
  int transfer = 0;  // TransferRate: index into that nuclide's transfers
  int intake = 0;    // IntakeAmount, IntakeFraction: index into ChainModel::intakes
  int share = 0;     // IntakeFraction: index into that intake's shares (`into`)
  bool operator==(const UncertainTarget&) const = default;
};

// A parameter drawn from its distribution. A parameter of its own sets its
// one target to the drawn value; a shared factor multiplies the model's
// values of all its targets by the drawn value, so that they vary together.
struct UncertainParameter {
  std::string name;  // as the file names it: "Blood->Cs_A", "intake[0].amount", a factor's name
  Distribution distribution;
  bool factor = false;  // true: a shared factor (central value 1)
  std::vector<UncertainTarget> targets;
  double central = 0;  // the model's value (a shared factor: 1)
};

// The [uncertainty] table: the parameters in the order the sampling and the
// results list them (transfers, intakes, shared factors, each in file order).
struct ModelUncertainty {
  std::vector<UncertainParameter> parameters;
  bool Empty() const { return parameters.empty(); }
};

// The model's value of `target`.
double TargetValue(const ChainModel& model, const UncertainTarget& target);
// Sets the model's value of `target`.
void SetTargetValue(ChainModel& model, const UncertainTarget& target, double value);

// Sets the targets of `parameters` in `model` (which holds the central
// values) for the drawn `values`, one per parameter: a parameter's own value,
// or a shared factor times the central value of each target.
void ApplyParameterValues(ChainModel& model, const std::vector<UncertainParameter>& parameters,
                          const std::vector<double>& values);

// A text that names every parameter, its targets and its distribution to
// the last bit, for the identity of a sampling run.
std::string UncertaintyText(const ModelUncertainty& uncertainty);

}  // namespace zarnel
