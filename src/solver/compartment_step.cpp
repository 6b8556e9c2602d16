#include "solver/compartment_step.h"

#include <cmath>

namespace zarnel {

StepResult CompartmentStep(double A0, double P0, double lambda, double dt) {
  const double c = lambda * dt;
  double A;
  double I;
  if (c == 0) {
    // No removal: the inflow simply accumulates.
    A = dt * P0 + A0;
    I = ((P0 * 0.5) * dt + A0) * dt;
  } else if (c < kSeriesLimit) {
    // Small argument: first-order series for the inflow terms.
    const double s = (1 - c * 0.5) * dt;
    A = std::exp(-c) * A0 + s * P0;
    I = s * A0 + ((P0 * 0.5) * dt) * dt;
  } else if (c <= kEquilibriumLimit) {
    const double q = P0 / lambda;
    const double e = std::exp(-c);
    A = e * (A0 - q) + q;
    I = ((1 - e) * (A0 - q) + dt * P0) / lambda;
  } else {
    // Large argument: the start activity is gone, the pool is at equilibrium.
    const double q = P0 / lambda;
    A = q;
    I = ((c - 1) * q + A0) / lambda;
  }
  if (A < kFlushLimit) A = 0;
  return {A, I};
}

}  // namespace zarnel
