// `zarnel plot`: the activity curves of one or more groups, read back from
// a run's activity file, on one chart saved as PNG or SVG.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "plot/image/chart_image.h"
#include "text/file_system.h"

namespace zarnel {

struct PlotOptions {
  std::string directory = ".";      // -C DIR: the working directory
  std::string model;                // MODEL, as `zarnel list` shows it (any letter case)
  std::vector<std::string> groups;  // GROUP...: as listed after a run, any letter case
  std::string output;               // -o FILE (.png or .svg); relative to DIR
  ChartTheme theme = ChartTheme::Dark;
};

// A group's column in the activity file: k counts the group columns from 1
// ("Total" is the last); 0 when there is no such group.
struct GroupColumn {
  int k = 0;
  std::string name;  // the group as listed after a run ("Lli_Cont", "Total")
};

// Finds `group` (letter case ignored) among the groups of `model` as a run
// lists them after the solver: the model's own source groups in order, then
// "Total" (never the words of the file's column headings, which a name with
// a blank or a nameless group would shift). When it is not there, `groups`
// receives the groups there are, for the message.
GroupColumn ColumnOfGroup(const Model& model, std::string_view group,
                          std::vector<std::string>& groups);

// Reads MODEL and each GROUP's column of output/MODEL.act, prints each
// group's "Compartment:", "t:" and "y:" lines on `out`, draws the curves on
// one chart (a legend names them when there are several) and says on `out`
// which file it wrote. Returns the exit status: 0 written, 2 no such model
// or group, activity file unreadable or chart not written.
int PlotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err);

class CommandLine;
// Adds `zarnel plot` to the command line.
void AddPlotCommand(CommandLine& command_line);

}  // namespace zarnel
