// `zarnel graph`: a model drawn as a diagram (SVG, PNG or Graphviz DOT).
#pragma once

#include <iosfwd>
#include <string>

#include "model/chain_model.h"
#include "model/model.h"
#include "plot/diagram/model_diagram.h"

namespace zarnel {

struct GraphOptions {
  std::string directory = ".";  // -C DIR: the working directory
  std::string model;            // MODEL as `zarnel list` shows it (any letter case), or
                                // MODEL.toml, a model file relative to DIR
  std::string output;           // -o FILE (.svg, .png or .dot); relative to DIR
};

// The diagram of a model read into the store: every compartment with its
// name, Ao and Po, the excretion compartments marked, every transfer that
// TransferIndex refers to (by source, then destination), the source groups.
// `model_name` is its title.
ModelDiagram DiagramOfModel(const Model& model, std::string_view model_name);

// The diagram of a model with decay chains: a cluster per nuclide with its
// compartments (the intakes as Ao and Po, in Bq and Bq/d), its sinks marked,
// its transfers, and a decay arrow to each daughter (from the parent's first
// compartment to the daughter's, standing for their clusters). Its title is
// the model's, else `file`.
ModelDiagram DiagramOfChainModel(const ChainModel& model, std::string_view file);

// Reads MODEL (not the time files), or the TOML model file MODEL.toml, and
// writes its diagram to FILE; says on
// `out` which file it wrote, on `err` what went wrong. Returns the exit
// status: 0 written, 2 no such model, model rejected or file not written.
int GraphCommand(const GraphOptions& options, std::ostream& out, std::ostream& err);

class CommandLine;
// Adds `zarnel graph` to the command line.
void AddGraphCommand(CommandLine& command_line);

}  // namespace zarnel
