// The reported quantities are weighted sums of the compartments' values: a
// group is its compartments with weight 1, the flow into the urine is each
// donor's activity with the rate of its transfer as the weight. The legacy
// report rows and the tables of the second model form both form them here.
#pragma once

#include <span>
#include <vector>

namespace zarnel {

// One compartment's share of a quantity.
struct Term {
  int compartment = 0;  // an index into the values the quantity is formed from
  double weight = 1;
};

using Terms = std::vector<Term>;

// The sum over `terms`, in their order, of weight x value, from 0.
double Sum(std::span<const Term> terms, std::span<const double> values);

}  // namespace zarnel
