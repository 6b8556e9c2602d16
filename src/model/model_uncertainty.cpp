/*
 * Reads, writes and samples the uncertain quantities of a chain model, and renders the uncertainty
 * as text. TargetValue and SetTargetValue address one quantity by its kind and its indices.
 * ApplyParameterValues uses them to give every target of a parameter its sampled value, either
 * outright or as a multiple of the current value. UncertaintyText writes one line per parameter.
 */
#include "model/model_uncertainty.h"

#include <charconv>

#include "model/chain_model.h"

namespace zarnel {

namespace {

// A double as its shortest round-trip text.
std::string Exact(double x) {
  // to_chars without a format gives the shortest text that reads back as the same double, and 32
  // characters hold any such text.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

const char* KindName(DistributionKind kind) {
  switch (kind) {
    case DistributionKind::Lognormal:
      return "lognormal";
    case DistributionKind::Uniform:
      return "uniform";
    case DistributionKind::Triangular:
      return "triangular";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

}  // namespace

double TargetValue(const ChainModel& model, const UncertainTarget& target) {
  switch (target.quantity) {
    case UncertainQuantity::TransferRate:
      return model.nuclides[target.nuclide].transfers[target.transfer].rate_per_d;
    case UncertainQuantity::IntakeAmount: {
      const ChainIntake& intake = model.intakes[target.intake];
      // An acute intake's amount is a total; an intake of any other kind gives a rate per day.
      return intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d;
    }
    case UncertainQuantity::IntakeFraction:
      return model.intakes[target.intake].into[target.share].fraction;
  }
  return 0;
}

void SetTargetValue(ChainModel& model, const UncertainTarget& target, double value) {
  switch (target.quantity) {
    case UncertainQuantity::TransferRate:
      model.nuclides[target.nuclide].transfers[target.transfer].rate_per_d = value;
      return;
    case UncertainQuantity::IntakeAmount: {
      ChainIntake& intake = model.intakes[target.intake];
      (intake.kind == IntakeKind::Acute ? intake.amount_bq : intake.rate_bq_per_d) = value;
      return;
    }
    case UncertainQuantity::IntakeFraction:
      model.intakes[target.intake].into[target.share].fraction = value;
      return;
  }
}

void ApplyParameterValues(ChainModel& model, const std::vector<UncertainParameter>& parameters,
                          const std::vector<double>& values) {
  // Factors multiply the central values, so they are read before any is set.
  for (std::size_t p = 0; p < parameters.size(); ++p) {
    const UncertainParameter& parameter = parameters[p];
    for (const UncertainTarget& target : parameter.targets) {
      if (!parameter.factor) {
        SetTargetValue(model, target, values[p]);
        continue;
      }
      // A factor of 2 on a rate of 0.5 per day sets the rate to 1.
      double central = TargetValue(model, target);
      SetTargetValue(model, target, central * values[p]);
    }
  }
}

std::string UncertaintyText(const ModelUncertainty& uncertainty) {
  std::string text;
  for (const UncertainParameter& p : uncertainty.parameters) {
    const Distribution& d = p.distribution;
    // Fields are separated by "|", and every distribution field is written whatever the kind.
    text += p.name + "|" + (p.factor ? "factor" : "value") + "|" + KindName(d.kind) + "|" +
            Exact(d.median) + "|" + Exact(d.gsd) + "|" + Exact(d.low) + "|" + Exact(d.mode) + "|" +
            Exact(d.high) + "|" + (d.truncated ? "truncated" : "whole") + "|" +
            Exact(d.truncate_low) + "|" + Exact(d.truncate_high) + "|" + Exact(p.central);
    for (const UncertainTarget& t : p.targets) {
      // Each target adds quantity:nuclide:transfer:intake:share, with the quantity as its enum
      // number and all five fields written whatever the quantity.
      text += "|" + std::to_string(static_cast<int>(t.quantity)) + ":" + std::to_string(t.nuclide) +
              ":" + std::to_string(t.transfer) + ":" + std::to_string(t.intake) + ":" +
              std::to_string(t.share);
    }
    text += "\n";
  }
  return text;
}

}  // namespace zarnel
