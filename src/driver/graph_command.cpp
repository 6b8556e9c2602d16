#include "driver/graph_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <ostream>

#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/model_reading.h"
#include "text/cp437.h"
#include "text/file_identity.h"
#include "text/text_ops.h"

namespace zarnel {

ModelDiagram DiagramOfModel(const Model& model, std::string_view model_name) {
  ModelDiagram diagram;
  diagram.title = Cp437ToUtf8(TrimRight(model_name));
  if (model.DecayConstant > 0) diagram.half_life = model.Thalf;
  diagram.chronic_intake = model.ChronicIntake;

  // The excretion compartments are the last ones, one for each of the names
  // "excreta", "feces" and "urine" that the model uses.
  int nExc = 0;
  for (std::string_view name : {"excreta", "feces", "urine"}) {
    for (int i = 1; i <= model.Ncomp; ++i) {
      if (model.NameList[i] == name) {
        ++nExc;
        break;
      }
    }
  }
  for (int i = 1; i <= model.Ncomp; ++i) {
    diagram.compartments.push_back(
        DiagramCompartment{Cp437ToUtf8(model.NameList[i]), model.Ao[i], model.Po[i],
                           i > model.Ncomp - nExc && IsExcretionName(model.NameList[i])});
  }
  // A group that is one compartment under its own name needs no cluster.
  for (int g = 1; g <= model.Nsource; ++g) {
    const auto& members = model.SourceMembers[g];
    if (members[0] == 1 && model.NameList[members[1]] == model.SourceList[g]) continue;
    DiagramGroup group{Cp437ToUtf8(WordCase(model.SourceList[g])), {}};
    for (int m = 1; m <= members[0]; ++m) group.members.push_back(members[m] - 1);
    diagram.groups.push_back(std::move(group));
  }
  for (int i = 1; i <= model.Ncomp; ++i) {
    for (int j = 1; j <= model.Ncomp; ++j) {
      if (const int t = model.TransferIndex[i][j]; t != 0) {
        diagram.transfers.push_back(DiagramTransfer{i - 1, j - 1, model.TransferRate[t]});
      }
    }
  }
  return diagram;
}

int GraphCommand(const GraphOptions& options, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(options.directory, err)) return kExitInput;
  if (!DiagramFormatOf(options.output)) {
    err << "zarnel: " << options.output
        << ": the diagram file name must end in .svg, .png or .dot\n";
    return kExitInput;
  }
  FileSystem fs(options.directory);
  const Result<ListedModel> read = ReadListedModel(fs, options.model, options.directory);
  if (!read) {
    err << "zarnel: " << ErrorTextOnDisk(fs, options.directory, read.error()) << '\n';
    return kExitInput;
  }
  const ListedModel& listed = *read;

  const std::string path = OutputPath(options.directory, options.output);
  if (Status apart = CheckNotAnInput(path, {fs.HostPath(listed.file)}); !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  if (Status saved = SaveModelDiagram(DiagramOfModel(*listed.model, listed.name), path); !saved) {
    err << "zarnel: " << saved.error().Text() << '\n';
    return kExitInput;
  }
  out << "Diagram written to " << path << '\n';
  return kExitOk;
}

void AddGraphCommand(CommandLine& command_line) {
  auto options = std::make_shared<GraphOptions>();
  CLI::App& command = command_line.AddCommand(
      "graph", "draw MODEL as a diagram (.svg, .png or .dot)",
      [options](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        options->directory = common.directory;
        return GraphCommand(*options, out, err);
      });
  command.add_option("MODEL", options->model, "the model, as 'zarnel list' names it (any case)")
      ->required();
  command.add_option("-o", options->output, "the diagram (.svg, .png or .dot), relative to DIR")
      ->type_name("FILE")
      ->required();
  command.footer(
      "A box per compartment with its Ao and Po, the compartments of a source group in\n"
      "one cluster, arrows with their rates per day and half-times, excretion apart.");
}

}  // namespace zarnel
