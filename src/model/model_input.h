// Reading a run's input into the model store, in the order the driver calls
// it: the time files, the model file with its echo, the transfer lists, the
// source groups and the listing. A reader that rejects its input returns the
// error (file, line, what is wrong) and prints no echo; the caller reports
// it and ends the run.
#pragma once

#include "model/input_io.h"
#include "model/model.h"
#include "model/model_file.h"
#include "model/model_listing.h"
#include "model/name_list.h"
#include "model/time_files.h"
#include "model/transfer_lists.h"
