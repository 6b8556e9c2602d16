// Before a run: the test for the input files and the choice of the model.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/kits.h"
#include "solver/run_timer.h"
#include "text/file_system.h"
#include "text/screen.h"

namespace zarnel {

// Which of the input files were found in the working directory.
struct InputFilesFound {
  bool report_times = false;   // "Writim.dat"
  bool step_schedule = false;  // "timin.dat"
  bool model_files = false;    // at least one input\*.inp
  bool All() const { return report_times && step_schedule && model_files; }
};

// Tests for the two time files and at least one model file, printing a
// message for each one missing.
InputFilesFound CheckInputFiles(FileSystem& fs, Screen& screen);

// The model names of input\*.inp in list order: upper case, cut at the first
// ".", sorted by byte order. Every file is listed.
std::vector<std::string> ListModelNames(FileSystem& fs);

// Fills `ModelFileList` (the names and an empty end entry), switches mouse
// input on, hides the cursor and shows the model list box. Returns the chosen
// text as the list box returned it, or nothing when the choice was empty.
std::optional<std::string> ChooseModel(FileSystem& fs, Screen& screen, ConsoleKit& console,
                                       Clock& clock, std::vector<std::string>& ModelFileList);

}  // namespace zarnel
