/*
 * Turns a finished fit into one JSON object by driving a JsonWriter through a fixed order of keys:
 * one object per fitted intake, then the intake time and its range only when the fit had one, then
 * the test of the fit, then one object per measurement. Measurements, fit.observations and
 * fit.predictions are read at the same index i, so all three must have the same length and order.
 */
#include "zarnel/fit_json.h"

#include <cmath>

#include "fit/likelihood.h"
#include "text/json_writer.h"

namespace zarnel {

std::string IntakeUnit(const ChainIntake& intake) {
  return intake.kind == IntakeKind::Acute ? "Bq" : "Bq/d";
}

std::string FitJsonText(const ChainModel& model, const std::vector<Measurement>& data,
                        const ModelFit& fit) {
  JsonWriter json;
  json.BeginObject().Key("intakes").BeginArray();
  for (const FittedIntake& f : fit.intakes) {
    // f.intake is an index into model.intakes, so the fit must come from this same model.
    const ChainIntake& intake = model.intakes[f.intake];
    json.BeginObject()
        .Key("nuclide")
        .String(model.nuclides[intake.nuclide].name)
        .Key("kind")
        .String(intake.kind == IntakeKind::Acute ? "acute" : "constant")
        .Key("unit")
        .String(IntakeUnit(intake))
        .Key("estimate")
        .Number(f.estimate)
        .Key("ci95")
        .BeginArray()
        .Number(f.range.low)
        .Number(f.range.high)
        .EndArray()
        .EndObject();
  }
  json.EndArray();
  if (fit.timed) {
    json.Key("intake_time_d").Number(fit.time_d);
    json.Key("intake_time_ci95")
        .BeginArray()
        .Number(fit.time_range.low)
        .Number(fit.time_range.high)
        .EndArray();
  }
  json.Key("chi2").Number(fit.test.chi2).Key("dof").Integer(fit.test.dof).Key("p_value");
  // A missing p-value, or an Accepted() with no answer, is written as JSON null rather than left
  // out, so the key is present in every output.
  if (fit.test.p_value) {
    json.Number(*fit.test.p_value);
  } else {
    json.Null();
  }
  json.Key("accepted");
  if (const std::optional<bool> accepted = fit.Accepted()) {
    json.Bool(*accepted);
  } else {
    json.Null();
  }
  json.Key("neg_log_likelihood").Number(fit.neg_log_likelihood);
  json.Key("measurements").BeginArray();
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Measurement& m = data[i];
    // The scaling factor is kept as a logarithm in the observation and written back as its
    // exponential.
    json.BeginObject()
        .Key("line")
        .Integer(m.line)
        .Key("time_d")
        .Number(m.time_d)
        .Key("quantity")
        .String(m.quantity)
        .Key("value")
        .Number(m.value)
        .Key("below_limit")
        .Bool(m.below_limit)
        .Key("sf")
        .Number(std::exp(fit.observations[i].log_sf))
        .Key("prediction")
        .Number(fit.predictions[i])
        .Key("z");
    // A measurement below its limit has no normalised residual, so its z is null.
    if (m.below_limit) {
      json.Null();
    } else {
      json.Number(NormalisedResidual(fit.observations[i], fit.predictions[i]));
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
  return json.Text();
}

}  // namespace zarnel
