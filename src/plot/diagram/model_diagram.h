// A biokinetic model drawn as a diagram by Graphviz: a box per compartment
// with its own half-time (ln 2 over the sum of the rates of the transfers
// out of it), the compartments of a source group in one cluster, those of
// each nuclide of a decay chain in another, an arrow per transfer labelled
// with its rate, a dashed arrow per decay from nuclide to nuclide, the
// excretion compartments apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/result.h"
#include "text/system_calls.h"

namespace zarnel {

// One compartment of the diagram. Texts are UTF-8.
struct DiagramCompartment {
  std::string name;
  double Ao = 0;           // activity at time 0 (fraction of intake, or ModelDiagram::unit)
  double Po = 0;           // constant input rate (per day, in the same unit)
  bool excretion = false;  // a sink: urine, feces or excreta
  int nuclide = -1;        // index into ModelDiagram::nuclides; -1 when the model has none
};

// A first-order transfer between two compartments (0-based positions in
// ModelDiagram::compartments), or a decay of one nuclide into another.
struct DiagramTransfer {
  int from = 0;
  int to = 0;
  double rate = 0;       // per day (a decay: branching x the parent's decay constant)
  bool decay = false;    // a decay: `from` and `to` stand for their nuclides' clusters
  double branching = 0;  // a decay: the fraction of the parent's decays
};

// A nuclide of a model with decay chains: a cluster of its own around its
// compartments, with its sinks apart inside it.
struct DiagramNuclide {
  std::string name;
  double half_life = 0;  // days; 0 for a stable nuclide
};

// A source group: the compartments reported together (positions, ascending).
struct DiagramGroup {
  std::string name;
  std::vector<int> members;
};

// Everything the diagram shows, as plain data.
struct ModelDiagram {
  std::string title;          // the model's name
  double half_life = 0;       // radioactive half-life (days); 0: no decay
  double chronic_intake = 0;  // days the input rates act; 0: none
  std::string unit;           // what Ao is counted in ("Bq"); "": fractions of the intake
  std::vector<DiagramNuclide> nuclides;  // none for a model of one unnamed nuclide
  std::vector<DiagramCompartment> compartments;
  std::vector<DiagramGroup> groups;  // each drawn as a cluster around its members
  std::vector<DiagramTransfer> transfers;
};

enum class DiagramFormat { Svg, Png, Dot };

// The format a file name asks for by its extension (".svg", ".png", ".dot",
// any letter case); nothing for any other name.
std::optional<DiagramFormat> DiagramFormatOf(std::string_view path);

// A number as a diagram label shows it: at most `digits` significant
// digits, no trailing zeros, a short exponent ("0.3385", "7.721e-5", "594").
std::string DiagramNumber(double x, int digits);

// The half-time ln 2 / rate (days) of a rate as a label shows it:
// whole days from 100 d up to a million days, else three significant
// digits ("0.0289", "2.5", "138", "6.93e8"); "" for a rate that is not
// positive.
std::string HalfTimeText(double rate);

// The diagram laid out by Graphviz's dot and rendered in `format` (a .dot
// file holds the graph without positions, ready to edit and lay out again),
// or what went wrong when that fails.
Result<std::string> RenderModelDiagram(const ModelDiagram& diagram, DiagramFormat format);

// Renders the diagram in the format of `path`'s extension (a host path) and
// writes it there whole or not at all; the error names the file and the
// reason when that fails.
Status SaveModelDiagram(const ModelDiagram& diagram, const std::string& path,
                        const SystemCalls& calls = PosixCalls());

}  // namespace zarnel
