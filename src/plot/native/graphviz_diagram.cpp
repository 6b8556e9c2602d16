#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plot/native/native_functions.h"
#include "text/xml_text.h"

namespace zarnel {

namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr const char* kIntakeFill = "#fff2cc";  // compartments with Ao or Po
constexpr const char* kPlainFill = "white";
constexpr const char* kExcretionFill = "#e8e8e8";
constexpr const char* kGroupBorder = "#4a7ab5";

// Graphviz's messages while one diagram is made; they go here instead of to
// stderr, and into the error of a failed rendering.
thread_local std::string* g_graphviz_messages = nullptr;

int CollectMessage(char* text) {
  if (g_graphviz_messages) *g_graphviz_messages += text;
  return 0;
}

// Graphviz's C interface takes `char*` for texts it only reads.
char* C(std::string& s) { return s.data(); }

void Set(void* object, std::string name, std::string value) {
  std::string empty;
  agsafeset(object, C(name), C(value), C(empty));
}

// Sets an HTML-like label (text with <B>, <BR/>, <FONT>; the caller escapes
// the names in it).
void SetHtmlLabel(Agraph_t* graph, void* object, std::string html) {
  char* label = agstrdup_html(graph, C(html));
  std::string name = "label";
  std::string empty;
  agsafeset(object, C(name), label, C(empty));
  agstrfree(graph, label);
}

// The box of a compartment: its name, Ao and Po where not 0, and its own
// half-time `outflow` (ln 2 over the sum of the rates out of it) where it
// loses anything by transfer.
std::string CompartmentLabel(const DiagramCompartment& c, std::string_view unit, double outflow) {
  std::string label = "<B>" + XmlEscaped(c.name.empty() ? " " : c.name) + "</B>";
  const std::string per = unit.empty() ? std::string() : " " + XmlEscaped(unit);
  std::string values;
  if (c.Ao != 0) values += "A<SUB>o</SUB> " + XmlEscaped(DiagramNumber(c.Ao, 4)) + per;
  if (c.Po != 0) {
    if (!values.empty()) values += "<BR/>";
    values += "P<SUB>o</SUB> " + XmlEscaped(DiagramNumber(c.Po, 4)) +
              (unit.empty() ? std::string(" /d") : per + "/d");
  }
  if (!values.empty()) label += "<BR/><FONT POINT-SIZE=\"10\">" + values + "</FONT>";
  const std::string half_time = HalfTimeText(outflow);
  if (!half_time.empty()) {
    label += "<BR/><FONT POINT-SIZE=\"9\" COLOR=\"#555555\">t\u00BD " + half_time + " d</FONT>";
  }
  return label;
}

std::string TransferLabel(const DiagramTransfer& t) {
  const std::string rate = XmlEscaped(DiagramNumber(t.rate, 6)) + " /d";
  if (!t.decay) return rate;
  return "<I>decay</I> " + XmlEscaped(DiagramNumber(t.branching * 100, 4)) + " %<BR/>" + rate;
}

std::string NuclideLabel(const DiagramNuclide& nuclide) {
  std::string label = "<B>" + XmlEscaped(nuclide.name) + "</B>";
  label +=
      "<BR/><FONT POINT-SIZE=\"10\">" +
      (nuclide.half_life > 0 ? "half-life " + XmlEscaped(DiagramNumber(nuclide.half_life, 6)) + " d"
                             : std::string("stable")) +
      "</FONT>";
  return label;
}

// A dotted cluster on one rank for the excretion compartments.
Agraph_t* ExcretionCluster(Agraph_t* graph, Agraph_t* parent, std::string name) {
  Agraph_t* excretion = agsubg(parent, C(name), 1);
  SetHtmlLabel(graph, excretion, "<I>excretion</I>");
  Set(excretion, "rank", "same");
  Set(excretion, "style", "dotted");
  Set(excretion, "color", "#777777");
  Set(excretion, "fontcolor", "#555555");
  Set(excretion, "fontsize", "11");
  return excretion;
}

std::string TitleLabel(const ModelDiagram& diagram) {
  std::string label = "<B>" + XmlEscaped(diagram.title) + "</B>";
  std::string facts;
  if (diagram.half_life > 0) {
    facts += "radioactive half-life " + DiagramNumber(diagram.half_life, 6) + " d";
  }
  if (diagram.chronic_intake > 0) {
    if (!facts.empty()) facts += ", ";
    facts += "chronic intake for " + DiagramNumber(diagram.chronic_intake, 6) + " d";
  }
  if (!facts.empty()) label += "<BR/><FONT POINT-SIZE=\"11\">" + XmlEscaped(facts) + "</FONT>";
  return label;
}

// Graphviz's context, made once and kept for the life of the process: its
// text-layout plugin remembers the last font by a pointer into the context,
// so a context freed and made again would leave it pointing at freed memory.
GVC_t* Context() {
  static GVC_t* const context = gvContext();
  return context;
}

// The graph and layout of one rendering, released whatever happens.
class GraphvizGraph {
 public:
  explicit GraphvizGraph(Agraph_t* graph) : graph_(graph) {}
  ~GraphvizGraph() {
    if (!graph_) return;
    if (laid_out_) gvFreeLayout(Context(), graph_);
    agclose(graph_);
  }
  GraphvizGraph(const GraphvizGraph&) = delete;
  GraphvizGraph& operator=(const GraphvizGraph&) = delete;

  Agraph_t* Get() const { return graph_; }
  void SetLaidOut() { laid_out_ = true; }

 private:
  Agraph_t* graph_;
  bool laid_out_ = false;
};

// Builds the graph of the diagram in `graph`.
void BuildGraph(Agraph_t* graph, const ModelDiagram& diagram) {
  Set(graph, "rankdir", "TB");
  Set(graph, "newrank", "true");
  Set(graph, "fontname", kFont);
  Set(graph, "labelloc", "t");
  Set(graph, "nodesep", "0.35");
  Set(graph, "ranksep", "0.45");
  Set(graph, "pad", "0.2");
  SetHtmlLabel(graph, graph, TitleLabel(diagram));
  // Defaults of every node and edge.
  std::string node_defaults[][2] = {{"shape", "box"},          {"style", "rounded,filled"},
                                    {"fillcolor", kPlainFill}, {"fontname", kFont},
                                    {"fontsize", "12"},        {"margin", "0.12,0.05"}};
  for (auto& [name, value] : node_defaults) agattr(graph, AGNODE, C(name), C(value));
  std::string edge_defaults[][2] = {
      {"fontname", kFont}, {"fontsize", "10"}, {"arrowsize", "0.7"}, {"color", "#333333"}};
  for (auto& [name, value] : edge_defaults) agattr(graph, AGEDGE, C(name), C(value));

  // Each nuclide is a cluster, with a cluster of its sinks inside.
  std::vector<Agraph_t*> nuclide_cluster, nuclide_sinks;
  for (std::size_t n = 0; n < diagram.nuclides.size(); ++n) {
    std::string name = "cluster_nuclide_" + std::to_string(n + 1);
    Agraph_t* cluster = agsubg(graph, C(name), 1);
    SetHtmlLabel(graph, cluster, NuclideLabel(diagram.nuclides[n]));
    Set(cluster, "style", "rounded");
    Set(cluster, "color", "#333333");
    nuclide_cluster.push_back(cluster);
    nuclide_sinks.push_back(nullptr);
  }
  if (!diagram.nuclides.empty()) Set(graph, "compound", "true");
  // Each group is a cluster; every other compartment stands on its own.
  std::vector<Agraph_t*> parent(diagram.compartments.size(), graph);
  for (std::size_t i = 0; i < diagram.compartments.size(); ++i) {
    const int n = diagram.compartments[i].nuclide;
    if (n >= 0 && n < static_cast<int>(nuclide_cluster.size())) parent[i] = nuclide_cluster[n];
  }
  int cluster_number = 0;
  for (const DiagramGroup& group : diagram.groups) {
    if (group.members.empty()) continue;
    std::string name = "cluster_" + std::to_string(++cluster_number);
    Agraph_t* cluster = agsubg(parent[group.members.front()], C(name), 1);
    SetHtmlLabel(graph, cluster, "<I>" + XmlEscaped(group.name) + "</I>");
    Set(cluster, "style", "rounded,dashed");
    Set(cluster, "color", kGroupBorder);
    Set(cluster, "fontcolor", kGroupBorder);
    Set(cluster, "fontsize", "11");
    for (int member : group.members) parent[member] = cluster;
  }
  // The excretion compartments: a cluster of their own on one rank (of
  // each nuclide's, inside its cluster).
  Agraph_t* excretion = nullptr;
  std::vector<Agraph_t*> home = parent;
  for (std::size_t i = 0; i < diagram.compartments.size(); ++i) {
    const DiagramCompartment& c = diagram.compartments[i];
    if (!c.excretion) continue;
    if (parent[i] == graph) {
      if (!excretion) excretion = ExcretionCluster(graph, graph, "cluster_excretion");
      home[i] = excretion;
      continue;
    }
    Agraph_t*& sinks = nuclide_sinks[static_cast<std::size_t>(c.nuclide)];
    if (!sinks) {
      sinks = ExcretionCluster(graph, parent[i],
                               "cluster_nuclide_" + std::to_string(c.nuclide + 1) + "_excretion");
    }
    home[i] = sinks;
  }

  // Each compartment's losses by transfer, for its half-time.
  std::vector<double> outflow(diagram.compartments.size(), 0);
  for (const DiagramTransfer& t : diagram.transfers) {
    if (!t.decay && t.from >= 0 && t.from < static_cast<int>(outflow.size())) {
      outflow[static_cast<std::size_t>(t.from)] += t.rate;
    }
  }
  std::vector<Agnode_t*> nodes;
  for (std::size_t i = 0; i < diagram.compartments.size(); ++i) {
    const DiagramCompartment& c = diagram.compartments[i];
    std::string id = "c" + std::to_string(i + 1);
    Agnode_t* node = agnode(home[i], C(id), 1);
    SetHtmlLabel(graph, node, CompartmentLabel(c, diagram.unit, outflow[i]));
    if (c.excretion) {
      Set(node, "shape", "cylinder");
      Set(node, "style", "filled");
      Set(node, "fillcolor", kExcretionFill);
    } else if (c.Ao != 0 || c.Po != 0) {
      Set(node, "fillcolor", kIntakeFill);
    }
    nodes.push_back(node);
  }
  int edge_number = 0;
  for (const DiagramTransfer& t : diagram.transfers) {
    std::string id = "t" + std::to_string(++edge_number);
    Agedge_t* edge = agedge(graph, nodes[t.from], nodes[t.to], C(id), 1);
    SetHtmlLabel(graph, edge, TransferLabel(t));
    if (t.decay) {
      // From the parent's cluster to the daughter's: the arrow is cut at
      // their borders.
      Set(edge, "style", "dashed");
      Set(edge, "color", "#b5504a");
      Set(edge, "fontcolor", "#b5504a");
      const int from = diagram.compartments[t.from].nuclide;
      const int to = diagram.compartments[t.to].nuclide;
      if (from >= 0) Set(edge, "ltail", "cluster_nuclide_" + std::to_string(from + 1));
      if (to >= 0) Set(edge, "lhead", "cluster_nuclide_" + std::to_string(to + 1));
      // The daughter's cluster below the whole of the parent's: an unseen
      // edge from each of the parent's compartments to the daughter's first
      // one, so that the decay arrow runs down between the two.
      for (std::size_t i = 0; i < diagram.compartments.size(); ++i) {
        if (diagram.compartments[i].nuclide != from || static_cast<int>(i) == t.from) continue;
        std::string order = "t" + std::to_string(edge_number) + "_order_" + std::to_string(i + 1);
        Agedge_t* below = agedge(graph, nodes[i], nodes[t.to], C(order), 1);
        Set(below, "style", "invis");
      }
    }
  }
}

const char* GraphvizFormat(DiagramFormat format) {
  switch (format) {
    case DiagramFormat::Svg:
      return "svg";
    case DiagramFormat::Png:
      return "png:cairo";
    case DiagramFormat::Dot:
      return "canon";
  }
  return "svg";
}

// The last line of Graphviz's messages, for an error message.
std::string LastMessage(std::string messages) {
  while (!messages.empty() && (messages.back() == '\n' || messages.back() == ' ')) {
    messages.pop_back();
  }
  const std::size_t cut = messages.rfind('\n');
  return cut == std::string::npos ? messages : messages.substr(cut + 1);
}

}  // namespace

Result<std::string> GraphvizModelDiagram(const ModelDiagram& diagram, DiagramFormat format) {
  std::string messages;
  g_graphviz_messages = &messages;
  const agusererrf previous = agseterrf(&CollectMessage);
  struct Restore {
    agusererrf previous;
    ~Restore() {
      agseterrf(previous);
      g_graphviz_messages = nullptr;
    }
  } restore{previous};
  auto fail = [&](const std::string& what) {
    const std::string detail = LastMessage(messages);
    return OutputProblem("", detail.empty() ? what : what + ": " + detail);
  };

  GVC_t* context = Context();
  if (!context) return fail("Graphviz could not start");
  std::string name = "model";
  GraphvizGraph graph(agopen(C(name), Agdirected, nullptr));
  if (!graph.Get()) return fail("Graphviz could not make the graph");
  BuildGraph(graph.Get(), diagram);

  // A .dot file is the graph as built, without the positions and sizes of
  // a layout, so that Graphviz lays it out afresh when it is read.
  if (format == DiagramFormat::Dot) {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream) return fail("the diagram's text cannot be made");
    const bool written = agwrite(graph.Get(), stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    std::string bytes = text ? std::string(text, size) : std::string();
    std::free(text);
    if (!written || !closed) return fail("Graphviz could not write the diagram");
    return bytes;
  }
  if (gvLayout(context, graph.Get(), "dot") != 0) {
    return fail("Graphviz could not lay out the diagram (is its dot plugin installed?)");
  }
  graph.SetLaidOut();
  char* data = nullptr;
  unsigned int length = 0;
  if (gvRenderData(context, graph.Get(), GraphvizFormat(format), &data, &length) != 0 || !data) {
    if (data) gvFreeRenderData(data);
    return fail("Graphviz could not render the diagram");
  }
  std::string bytes(data, length);
  gvFreeRenderData(data);
  return bytes;
}

}  // namespace zarnel
