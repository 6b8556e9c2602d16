/*
 * Reads DOT text with cgraph's agmemread into plain lists. It copies the graph label, each node
 * with its label and shape, and each edge, taken as the out-edges of each node, with its
 * attributes. It then walks the subgraphs recursively to record clusters and mark their member
 * nodes. The lookups scan their list and return the first match.
 */
#include "support/dot/dot_graph.h"

#include <graphviz/cgraph.h>

namespace zarnel::testing {

namespace {

// agget gives null for an attribute the graph never declares; returning "" makes absent and empty
// look the same.
std::string Attribute(void* object, const char* name) {
  const char* value = agget(object, const_cast<char*>(name));
  return value ? value : "";
}

void CollectClusters(Agraph_t* graph, DotGraph& out) {
  for (Agraph_t* sub = agfstsubg(graph); sub; sub = agnxtsubg(sub)) {
    const std::string name = agnameof(sub);
    // Subgraphs not named cluster* are skipped, but the walk below still descends into them.
    if (name.rfind("cluster", 0) == 0) {
      DotCluster cluster{name, Attribute(sub, "label"), Attribute(sub, "rank"), {}};
      for (Agnode_t* n = agfstnode(sub); n; n = agnxtnode(sub, n)) {
        cluster.nodes.push_back(agnameof(n));
        for (DotNode& node : out.nodes) {
          // A cluster is handled before the clusters nested in it, so the innermost cluster's name
          // is written last.
          if (node.id == agnameof(n)) node.cluster = name;
        }
      }
      out.clusters.push_back(cluster);
    }
    CollectClusters(sub, out);
  }
}

}  // namespace

const DotNode* DotGraph::Node(const std::string& id) const {
  for (const DotNode& node : nodes) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

const DotEdge* DotGraph::Edge(const std::string& from, const std::string& to) const {
  for (const DotEdge& edge : edges) {
    if (edge.from == from && edge.to == to) return &edge;
  }
  return nullptr;
}

const DotCluster* DotGraph::Cluster(const std::string& name) const {
  for (const DotCluster& cluster : clusters) {
    if (cluster.name == name) return &cluster;
  }
  return nullptr;
}

DotGraph ParseDot(const std::string& dot) {
  DotGraph out;
  Agraph_t* graph = agmemread(dot.c_str());
  if (!graph) return out;
  out.parsed = true;
  out.label = Attribute(graph, "label");
  for (Agnode_t* n = agfstnode(graph); n; n = agnxtnode(graph, n)) {
    out.nodes.push_back(DotNode{agnameof(n), Attribute(n, "label"), Attribute(n, "shape"), ""});
  }
  for (Agnode_t* n = agfstnode(graph); n; n = agnxtnode(graph, n)) {
    for (Agedge_t* e = agfstout(graph, n); e; e = agnxtout(graph, e)) {
      out.edges.push_back(DotEdge{agnameof(agtail(e)), agnameof(aghead(e)), Attribute(e, "label"),
                                  Attribute(e, "style"), Attribute(e, "ltail"),
                                  Attribute(e, "lhead")});
    }
  }
  // The nodes must already be collected so that each node's cluster can be set.
  CollectClusters(graph, out);
  // Every name and attribute was copied into a std::string before the graph is freed here.
  agclose(graph);
  return out;
}

}  // namespace zarnel::testing
