// Before a run: the test for the input files and the choice of the model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/kits.h"
#include "driver/run_timer.h"
#include "text/file_system.h"
#include "text/result.h"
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
// message for each one missing (with its request for a key when a person is
// there to press one).
InputFilesFound CheckInputFiles(FileSystem& fs, const Console& console);

// A model file of the directory `input`, with the name the model list shows.
struct ModelFile {
  std::string name;  // as listed: upper case, cut at the first "." ("MODEL1")
  std::string file;  // the file's own name in `input` ("model1.inp")
};

// Every model file of input\*.inp in list order: by listed name in byte
// order, files of the same name in the order the directory search gives them.
std::vector<ModelFile> ListModelFiles(FileSystem& fs);

// The model names of input\*.inp in list order: upper case, cut at the first
// ".", sorted by byte order. Every file is listed.
std::vector<std::string> ListModelNames(FileSystem& fs);

// The program path ("input\model1.inp") of the file listed as `name`: the
// file itself, whatever its name looks like once upper-cased and cut. Files
// listed under the same name but for trailing blanks (iod.inp and IOD.inp,
// ab.inp and ab.old.inp) would write the same result files: each of them is
// refused, with a message that names them all. So is a name that no file
// has.
Result<std::string> ListedModelFile(FileSystem& fs, std::string_view name);

// Fills `ModelFileList` (the names and an empty end entry), switches mouse
// input on, hides the cursor and shows the model list box. Returns the chosen
// text as the list box returned it, or nothing when the choice was empty.
std::optional<std::string> ChooseModel(FileSystem& fs, Screen& screen, ConsoleKit& console,
                                       Clock& clock, std::vector<std::string>& ModelFileList);

}  // namespace zarnel
