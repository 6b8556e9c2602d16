// The outputs of `zarnel dose`: a table for people, a CSV file and a JSON
// file at full precision. Each names the model and every table the dose
// came from with the SHA-256 of its bytes, so that a dose record can be
// traced to its inputs.
#pragma once

#include <string>
#include <vector>

#include "dose/committed_dose.h"
#include "model/chain_model.h"

namespace zarnel {

// A file the dose was computed from.
struct DoseInput {
  std::string table;   // "e50", "s_coefficients", "regions", "tissue_weights"
  std::string file;    // as named on the command line
  std::string sha256;  // of its bytes (Sha256Hex)
};

// What the outputs say about where the dose came from.
struct DoseProvenance {
  DoseInput model;                // table "model"
  std::vector<DoseInput> tables;  // the coefficient tables, in the order given
  double commitment_y = 0;        // S-coefficients: years from each intake; 0 with e(50)
};

// The table for the terminal: the inputs, then one row per intake and a
// total row; columns the intake, its activity (Bq), E (Sv) and H_T (Sv) per
// target (with e(50): the coefficient in Sv/Bq); four significant digits.
std::string DoseTableText(const ChainModel& model, const CommittedDose& dose,
                          const DoseProvenance& provenance);

// The CSV text: '#' lines naming the inputs and their SHA-256, a header row
//   intake,nuclide,route,from_d,to_d,intake_bq,effective_dose_sv
// then sv_per_bq (e(50)) or equivalent_dose_sv:TARGET per target
// (S-coefficients); one row per intake (an acute intake at from_d has no
// to_d) and a row "total". Numbers at full precision, LF line ends.
std::string DoseCsv(const ChainModel& model, const CommittedDose& dose,
                    const DoseProvenance& provenance);

// The JSON text:
//   {"effective_dose_sv": E, "equivalent_dose_sv": {TARGET: H_T, ...},
//    "intakes": [{"intake": j, "nuclide": ..., "route": ..., "intake_bq": ...,
//                 "effective_dose_sv": ..., "equivalent_dose_sv": {...},
//                 "transformations": [{"nuclide", "source", "number"}, ...]}, ...],
//    "coefficients": [{"table": ..., "file": ..., "sha256": ...}, ...],
//    "model": {"file": ..., "sha256": ...}, "commitment_y": ..., "warnings": [...]}
// With e(50) there is no "equivalent_dose_sv", "transformations" or
// "commitment_y"; each intake has its "sv_per_bq".
std::string DoseJson(const ChainModel& model, const CommittedDose& dose,
                     const DoseProvenance& provenance);

}  // namespace zarnel
