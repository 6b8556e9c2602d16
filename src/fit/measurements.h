// Bioassay measurements as the user brings them: a CSV file with the
// columns time_d, quantity, value, sf (any order) and optionally
// counting_sd. Each row is one result: a body or organ count, or a 24-hour
// excretion sample, of a quantity that `zarnel solve` reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"

namespace zarnel {

struct Measurement {
  int line = 0;              // line of the data file the row starts on
  double time_d = 0;         // days, on the model's time axis
  std::string quantity;      // a result column, e.g. "Cs-137:body", "H-3:urine_24h"
  double value = 0;          // the result (> 0); below the detection limit: the limit
  bool below_limit = false;  // given as "<X": below the detection limit X
  double sf = 0;             // scattering factor of the errors other than counting (> 1)
  double counting_sd = 0;    // relative standard deviation of counting (>= 0; 0 when not given)
};

// The measurements of a data file, in file order. Refused, naming `file`,
// the line and the column: a missing column, a time, value, sf or
// counting_sd that is not a finite number, a value <= 0 (also a limit "<X"
// with X <= 0), sf <= 1, counting_sd < 0, an empty quantity, no rows, no
// detected value. An empty counting_sd is 0.
Result<std::vector<Measurement>> ReadMeasurements(std::string_view text, std::string_view file);

}  // namespace zarnel
