/*
 * Forms a quantity by adding each term's weight times its compartment's value, in the terms'
 * order, starting from 0.
 */
#include "solver/quantities.h"

#include <cstddef>

namespace zarnel {

double Sum(std::span<const Term> terms, std::span<const double> values) {
  double sum = 0;
  for (const Term& term : terms) {
    sum = sum + term.weight * values[static_cast<std::size_t>(term.compartment)];
  }
  return sum;
}

}  // namespace zarnel
