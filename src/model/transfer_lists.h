// The inflow and outflow lists of every compartment, derived from
// TransferIndex so that the solver never scans the whole table.
#pragma once

#include "model/model.h"

namespace zarnel {

// Fills OutflowTransfer/OutflowCount (transfer numbers by ascending
// destination), OutflowTotal, and InflowDonor/InflowCount (donors
// ascending). The model file reader refuses more than mtran (60) transfers
// out of or into one compartment, so the lists always hold every transfer;
// a store built otherwise keeps the first 60 of each list.
void BuildTransferLists(Model& model);

}  // namespace zarnel
