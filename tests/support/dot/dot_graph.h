// A Graphviz DOT text read back with cgraph into plain lists, so that tests
// can compare a diagram's nodes, edges and clusters with what they expect.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zarnel::testing {

struct DotNode {
  std::string id;
  std::string label;  // the label as stored (an HTML-like label without its <>)
  std::string shape;
  std::string cluster;  // name of the innermost cluster holding the node; "" for none
};

struct DotEdge {
  std::string from;  // node ids
  std::string to;
  std::string label;
  std::string style;  // "dashed", "invis", ...; "" for a solid line
  std::string ltail;  // the cluster the edge starts at the border of; "" for none
  std::string lhead;  // the cluster the edge ends at the border of; "" for none
};

struct DotCluster {
  std::string name;  // "cluster_..."
  std::string label;
  std::string rank;                // the cluster's rank attribute ("same", ...)
  std::vector<std::string> nodes;  // ids, in the graph's order
};

struct DotGraph {
  bool parsed = false;
  std::string label;
  std::vector<DotNode> nodes;
  std::vector<DotEdge> edges;
  std::vector<DotCluster> clusters;
  // The node with `id`; nullptr when there is none.
  const DotNode* Node(const std::string& id) const;
  // The first edge from `from` to `to` (node ids); nullptr when there is none.
  const DotEdge* Edge(const std::string& from, const std::string& to) const;
  // The cluster named `name`; nullptr when there is none.
  const DotCluster* Cluster(const std::string& name) const;
};

// Reads `dot`; `parsed` is false when cgraph rejects the text.
DotGraph ParseDot(const std::string& dot);

}  // namespace zarnel::testing
