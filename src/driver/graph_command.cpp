/*
 * Turns a model into a ModelDiagram and saves it for `zarnel graph`. GraphCommand first checks the
 * working directory and the output's extension, then takes one of two paths: a MODEL ending in
 * .toml is loaded as a ChainModel and drawn by DiagramOfChainModel, and any other MODEL is looked
 * up as a listed model and drawn by DiagramOfModel. Both paths refuse an output that is their own
 * input file. Both return kExitInput on any failure and kExitOk once the file is written.
 * AddGraphCommand binds the parsed options to one shared GraphOptions, which the run callback
 * completes with the common -C directory.
 */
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
#include "zarnel/zarnel.h"

namespace zarnel {

// The Model arrays are indexed from 1 to Ncomp, and the diagram's compartments from 0, so every
// compartment number is shifted down by one on the way in.
ModelDiagram DiagramOfModel(const Model& model, std::string_view model_name) {
  ModelDiagram diagram;
  diagram.title = Cp437ToUtf8(TrimRight(model_name));
  // When DecayConstant is zero or negative, the diagram's half_life keeps its default.
  if (model.DecayConstant > 0) diagram.half_life = model.Thalf;
  diagram.chronic_intake = model.ChronicIntake;

  // The excretion compartments are the last ones, one for each of the names
  // "excreta", "feces" and "urine" that the model uses.
  int nExc = 0;
  // Each of the three names adds at most one to nExc, however many compartments carry it, because
  // of the break.
  for (std::string_view name : {"excreta", "feces", "urine"}) {
    for (int i = 1; i <= model.Ncomp; ++i) {
      if (model.NameList[i] == name) {
        ++nExc;
        break;
      }
    }
  }
  // A compartment is marked as excretion only if it lies among the last nExc and its name passes
  // IsExcretionName. For example, with Ncomp = 10 and both "feces" and "urine" present, nExc = 2,
  // so only compartments 9 and 10 can be marked.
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
      // A nonzero TransferIndex[i][j] names the entry of TransferRate for the flow from i to j;
      // zero means there is no transfer.
      if (const int t = model.TransferIndex[i][j]; t != 0) {
        diagram.transfers.push_back(DiagramTransfer{i - 1, j - 1, model.TransferRate[t]});
      }
    }
  }
  return diagram;
}

ModelDiagram DiagramOfChainModel(const ChainModel& model, std::string_view file) {
  ModelDiagram diagram;
  // With no title in the model, the file name as given on the command line is used.
  diagram.title = model.title.empty() ? std::string(file) : model.title;
  diagram.unit = "Bq";
  // The position of each nuclide's first compartment in the diagram.
  std::vector<int> first;
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    diagram.nuclides.push_back(DiagramNuclide{nuclide.name, nuclide.half_life_d});
    // first[n] is taken before the nuclide's compartments are appended, so it is their offset.
    // With nuclides of 3 and 2 compartments, first = {0, 3}, and compartment 1 of the second
    // nuclide sits at position 4.
    first.push_back(static_cast<int>(diagram.compartments.size()));
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      DiagramCompartment compartment;
      compartment.name = nuclide.compartments[c];
      compartment.excretion = nuclide.sink[c];
      compartment.nuclide = static_cast<int>(n);
      diagram.compartments.push_back(compartment);
    }
  }
  // Shares add to what is already there, so several intakes into one compartment sum. Acute
  // intakes go to Ao as amount times fraction, and all other kinds go to Po as rate times
  // fraction.
  for (const ChainIntake& intake : model.intakes) {
    for (const ChainIntake::Share& share : intake.into) {
      DiagramCompartment& c =
          diagram.compartments[static_cast<std::size_t>(first[intake.nuclide] + share.compartment)];
      if (intake.kind == IntakeKind::Acute) {
        c.Ao += intake.amount_bq * share.fraction;
      } else {
        c.Po += intake.rate_bq_per_d * share.fraction;
      }
    }
  }
  for (std::size_t n = 0; n < model.nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model.nuclides[n];
    for (const ChainTransfer& t : nuclide.transfers) {
      diagram.transfers.push_back(
          DiagramTransfer{first[n] + t.from, first[n] + t.to, t.rate_per_d, false, 0});
    }
    // The decay arrow joins the first compartment of each nuclide, its rate is branching times the
    // parent's decay constant, and it keeps the branching ratio for the label.
    for (const ChainDaughter& daughter : nuclide.daughters) {
      diagram.transfers.push_back(DiagramTransfer{first[n], first[daughter.nuclide],
                                                  daughter.branching * nuclide.DecayConstant(),
                                                  true, daughter.branching});
    }
  }
  return diagram;
}

namespace {

// `zarnel graph MODEL.toml`: the model file read and drawn.
int GraphTomlModel(const GraphOptions& options, std::ostream& out, std::ostream& err) {
  const std::string model_path = OutputPath(options.directory, options.model);
  const Result<ChainModel> model = LoadModel(model_path);
  if (!model) {
    err << "zarnel: " << model.error().Text() << '\n';
    return kExitInput;
  }
  const std::string path = OutputPath(options.directory, options.output);
  // Refuses to write the diagram over the TOML file it was just read from.
  if (Status apart = CheckNotAnInput(path, {model_path}); !apart) {
    err << "zarnel: " << apart.error().Text() << '\n';
    return kExitInput;
  }
  if (Status saved = SaveModelDiagram(DiagramOfChainModel(*model, options.model), path); !saved) {
    err << "zarnel: " << saved.error().Text() << '\n';
    return kExitInput;
  }
  out << "Diagram written to " << path << '\n';
  return kExitOk;
}

}  // namespace

int GraphCommand(const GraphOptions& options, std::ostream& out, std::ostream& err) {
  // Both checks run before any model is read, so a bad directory or extension writes nothing.
  if (!DirectoryUsable(options.directory, err)) return kExitInput;
  if (!DiagramFormatOf(options.output)) {
    err << "zarnel: " << options.output
        << ": the diagram file name must end in .svg, .png or .dot\n";
    return kExitInput;
  }
  // The extension alone decides the path, and the TOML path resolves its own files from
  // options.directory.
  if (HasExtension(options.model, ".toml")) return GraphTomlModel(options, out, err);
  FileSystem fs(options.directory);
  const Result<ListedModel> read = ReadListedModel(fs, options.model, options.directory);
  if (!read) {
    err << "zarnel: " << ErrorTextOnDisk(fs, options.directory, read.error()) << '\n';
    return kExitInput;
  }
  const ListedModel& listed = *read;

  const std::string path = OutputPath(options.directory, options.output);
  // Compares against the host path of the listed model's file, so the diagram cannot replace that
  // input file.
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
  // Shared so that the option-binding lambda and the run lambda work on the same object; the first
  // fills model and output from parsing, and the second adds directory before running.
  auto options = std::make_shared<GraphOptions>();
  command_line.AddCommand(
      "graph", "draw MODEL as a diagram (.svg, .png or .dot)",
      [options](CLI::App& command) {
        command
            .add_option("MODEL", options->model,
                        "the model, as 'zarnel list' names it (any case), or a TOML model\n"
                        "file MODEL.toml, relative to DIR")
            ->required();
        command
            .add_option("-o", options->output, "the diagram (.svg, .png or .dot), relative to DIR")
            ->type_name("FILE")
            ->required();
        command.footer(
            "A box per compartment with its Ao, Po and half-time (ln 2 / the sum of the rates\n"
            "out of it), the compartments of a source group (or of a nuclide of a TOML model)\n"
            "in one cluster, arrows with their rates per day, decay as dashed arrows between\n"
            "nuclides, excretion apart.");
      },
      [options](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        options->directory = common.directory;
        return GraphCommand(*options, out, err);
      });
}

}  // namespace zarnel
