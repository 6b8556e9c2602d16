// The inflow and outflow lists of every compartment, derived from
// TransferIndex so that the solver never scans the whole table.
#pragma once

#include "model/input_io.h"
#include "model/model.h"

namespace zarnel {

// Fills OutflowTransfer/OutflowCount (transfer numbers by ascending
// destination), OutflowTotal, and InflowDonor/InflowCount (donors
// ascending). A compartment with more than mtran (60) outflows or inflows
// keeps its first 60; the overflow is reported in the log and on the screen,
// and the outflow one waits for a key.
void BuildTransferLists(Model& model, InputIo& io);

}  // namespace zarnel
