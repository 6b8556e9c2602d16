#include "driver/input_selection.h"

#include <algorithm>

#include "text/text_ops.h"

namespace zarnel {

namespace {

// True when the directory `input` holds at least one ordinary *.inp file.
// The search runs inside `input` and the current directory is restored.
bool AnyModelFile(FileSystem& fs) {
  if (!fs.ChangeDirectory("input")) return false;
  bool found = !fs.ListFirstName("*.inp").empty();
  fs.ChangeDirectory("..\\");
  return found;
}

}  // namespace

InputFilesFound CheckInputFiles(FileSystem& fs, Screen& screen) {
  InputFilesFound found;
  found.report_times = !fs.ListFirstName("Writim.dat").empty();
  if (!found.report_times) {
    screen.PrintLine("The file WRITIM.DAT was not found! Press any key to abort.");
  }
  found.step_schedule = !fs.ListFirstName("timin.dat").empty();
  if (!found.step_schedule) {
    screen.PrintLine("The file TIMIN.DAT was not found! Press any key to abort.");
  }
  found.model_files = AnyModelFile(fs);
  if (!found.model_files) {
    screen.PrintLine("No input files (*.INP) are present, press any key to exit");
  }
  return found;
}

std::vector<std::string> ListModelNames(FileSystem& fs) {
  std::vector<std::string> names;
  if (!fs.ChangeDirectory("input")) return names;
  for (std::string name = fs.ListFirstName("*.inp"); !name.empty(); name = fs.ListNextName()) {
    std::string upper = UpperCase(name);
    names.push_back(upper.substr(0, upper.find('.')));
  }
  fs.ChangeDirectory("..\\");
  // Byte order; a stable sort gives the same list as exchange passes.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
  return names;
}

std::optional<std::string> ChooseModel(FileSystem& fs, Screen& screen, ConsoleKit& console,
                                       Clock& clock, std::vector<std::string>& ModelFileList) {
  ModelFileList = ListModelNames(fs);
  ModelFileList.emplace_back();  // the empty end entry
  screen.SetMouseInput(true);
  screen.SetCursorVisible(false);
  clock.Pause(100);
  std::string choice = console.ConsoleListBox(kModelListBox, 32766, 32766, "Select Input File",
                                              "ZARNEL Input Files (*.INP)", ModelFileList, 1, 0, 0);
  if (TrimRight(choice).empty()) return std::nullopt;
  return choice;
}

}  // namespace zarnel
