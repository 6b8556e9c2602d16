/*
 * Finds the model input files and lets the user pick one. The code enters the subdirectory `input`
 * and returns with "..\\", so fs is expected to stand in its parent. CheckInputFiles only reports:
 * it prompts on the console for each missing file and returns flags. ListModelFiles enumerates
 * input\*.inp and sorts the files by name, and ListModelNames, ListedModelFile and ChooseModel all
 * build on that list.
 */
#include "driver/input_selection.h"

#include <algorithm>

#include "text/text_ops.h"

namespace zarnel {

namespace {

// True when the directory `input` holds at least one ordinary *.inp file.
// The search runs inside `input` and the current directory is restored.
bool AnyModelFile(FileSystem& fs) {
  // If `input` cannot be entered, this returns at once, leaving the directory unchanged.
  if (!fs.ChangeDirectory("input")) return false;
  bool found = !fs.ListFirstName("*.inp").empty();
  fs.ChangeDirectory("..\\");
  return found;
}

}  // namespace

InputFilesFound CheckInputFiles(FileSystem& fs, const Console& console) {
  InputFilesFound found;
  // All three checks run even after one fails, so every missing file gets its own prompt.
  found.report_times = !fs.ListFirstName("Writim.dat").empty();
  if (!found.report_times) {
    console.KeyRequestLine("The file WRITIM.DAT was not found!", " Press any key to abort.");
  }
  found.step_schedule = !fs.ListFirstName("timin.dat").empty();
  if (!found.step_schedule) {
    console.KeyRequestLine("The file TIMIN.DAT was not found!", " Press any key to abort.");
  }
  found.model_files = AnyModelFile(fs);
  if (!found.model_files) {
    console.KeyRequestLine("No input files (*.INP) are present", ", press any key to exit");
  }
  return found;
}

std::vector<ModelFile> ListModelFiles(FileSystem& fs) {
  std::vector<ModelFile> files;
  if (!fs.ChangeDirectory("input")) return files;
  // Enumeration continues until ListNextName gives an empty name.
  for (std::string name = fs.ListFirstName("*.inp"); !name.empty(); name = fs.ListNextName()) {
    const std::string upper = UpperCase(name);
    // The listed name is the upper-cased part before the first dot, so "thyroid.inp" becomes
    // "THYROID", and a name without a dot is kept whole. The file keeps its original case.
    files.push_back({upper.substr(0, upper.find('.')), name});
  }
  fs.ChangeDirectory("..\\");
  // Byte order; a stable sort gives the same list as exchange passes.
  std::stable_sort(files.begin(), files.end(), [](const ModelFile& a, const ModelFile& b) {
    return CompareText(a.name, b.name) < 0;
  });
  return files;
}

std::vector<std::string> ListModelNames(FileSystem& fs) {
  std::vector<std::string> names;
  for (ModelFile& file : ListModelFiles(fs)) names.push_back(std::move(file.name));
  return names;
}

Result<std::string> ListedModelFile(FileSystem& fs, std::string_view name) {
  // Trailing blanks are ignored on both sides, but the listed names are upper case, and `wanted`
  // is not changed to upper case.
  const std::string wanted = TrimRight(name);
  std::vector<std::string> found;
  for (const ModelFile& file : ListModelFiles(fs)) {
    if (TrimRight(file.name) == wanted) found.push_back(file.file);
  }
  // No match is an input problem, not an empty result.
  if (found.empty()) return InputProblem("input", 0, "no model file is listed as " + wanted);
  // A single match gives its path relative to fs's directory, for example "input\\a.inp".
  if (found.size() == 1) return "input\\" + found[0];
  std::string names;
  // Builds "a.inp, b.inp and c.inp", with a comma between entries and " and " before the last one.
  for (std::size_t i = 0; i < found.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
  }
  return InputProblem(
      "input", 0,
      names + (found.size() == 2 ? " are both" : " are all") + " listed as " + wanted +
          (found.size() == 2 ? "; rename one of them" : "; rename all but one of them"));
}

std::optional<std::string> ChooseModel(FileSystem& fs, Screen& screen, ConsoleKit& console,
                                       Clock& clock, std::vector<std::string>& ModelFileList) {
  // The caller's vector is overwritten and keeps the names plus the empty end entry after the
  // call.
  ModelFileList = ListModelNames(fs);
  ModelFileList.emplace_back();  // the empty end entry
  screen.SetMouseInput(true);
  screen.SetCursorVisible(false);
  clock.Pause(100);
  // The first entry is preselected.
  std::string choice = console.ConsoleListBox(kModelListBox, kListBoxCentred, kListBoxCentred,
                                              "Select Input File", "ZARNEL Input Files (*.INP)",
                                              ModelFileList, 1, kListBoxOption, kListBoxOption);
  // An empty or all-blank answer means cancel; any other answer is returned untrimmed.
  if (TrimRight(choice).empty()) return std::nullopt;
  return choice;
}

}  // namespace zarnel
