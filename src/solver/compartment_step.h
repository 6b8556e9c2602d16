// The closed-form step of one compartment: dA/dt = P0 - lambda * A over a
// step of constant inflow rate and removal rate.
#pragma once

namespace zarnel {

// Below this c = lambda * dt the inflow terms use the first-order series.
inline constexpr double kSeriesLimit = 2.328e-10;
// Above this c the compartment is taken as at equilibrium with its inflow.
inline constexpr double kEquilibriumLimit = 50;
// End activities below this (fraction of intake) are set to 0.
inline constexpr double kFlushLimit = 1e-25;

struct StepResult {
  double A;  // activity at the end of the step (fraction of intake)
  double I;  // integral of the activity over the step (fraction of intake x day)
};

// A0: activity at the start; P0: inflow rate per day; lambda: total removal
// rate per day; dt: step length in days.
StepResult CompartmentStep(double A0, double P0, double lambda, double dt);

}  // namespace zarnel
