// `zarnel graph` as a user calls it: the diagram of each bundled example
// model, read back from its DOT file and compared with the model itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "driver/model_reading.h"
#include "support/dot/dot_graph.h"
#include "support/parallel.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "text/cp437.h"
#include "text/xml_text.h"
#include "zarnel/zarnel.h"

namespace zarnel {
namespace {

using testing::CopyTree;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ParseDot;
using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::TempDir;

const std::string kExamples = std::string(ZARNEL_SOURCE_DIR) + "/examples";

// The number in front of " /d" in an arrow's label (after "<BR/>" for a
// decay's label).
double LabelRate(const std::string& label) {
  const std::size_t end = label.find(" /d");
  if (end == std::string::npos) return NAN;
  const std::size_t br = label.rfind("<BR/>", end);
  const std::size_t start = br == std::string::npos ? 0 : br + 5;
  return std::strtod(label.substr(start, end - start).c_str(), nullptr);
}

// The half-time (days) that a box shows after "t½ ", or NaN for none.
double LabelHalfTime(const std::string& label) {
  const std::string mark = "t\u00BD ";
  const std::size_t at = label.find(mark);
  if (at == std::string::npos) return NAN;
  return std::strtod(label.substr(at + mark.size()).c_str(), nullptr);
}

// A box shows the half-time ln 2 / `outflow` to its three significant
// digits (whole days from 100 d up), or none when nothing leaves it.
void ExpectHalfTime(const testing::DotNode& node, double outflow) {
  const double shown = LabelHalfTime(node.label);
  if (outflow <= 0) {
    EXPECT_TRUE(std::isnan(shown)) << node.label;
    return;
  }
  const double half_time = std::log(2.0) / outflow;
  EXPECT_NEAR(shown, half_time, std::max(half_time * 5e-3, 0.5)) << node.label;
}

class GraphOfExample : public ::testing::TestWithParam<const char*> {};

TEST_P(GraphOfExample, NodesEdgesAndClustersAreTheModels) {
  TempDir dir;
  CopyTree(kExamples, dir.Path());
  auto result = RunProgram(ZARNEL_BINARY, {"graph", "-C", dir.Path(), GetParam(), "-o", "m.dot"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Diagram written to " + (dir / "m.dot") + "\n");
  const testing::DotGraph g = ParseDot(ReadFileBytes(dir / "m.dot"));
  ASSERT_TRUE(g.parsed);

  FileSystem fs(dir.Path());
  const Result<ListedModel> read = ReadListedModel(fs, GetParam(), dir.Path());
  ASSERT_TRUE(read) << read.error().Text();
  const Model& model = *read->model;
  EXPECT_THAT(g.label, HasSubstr(read->name));

  // Every compartment is a node with its name, and its Ao and Po where not 0.
  ASSERT_EQ(static_cast<int>(g.nodes.size()), model.Ncomp);
  std::set<std::string> sinks;
  for (int i = 1; i <= model.Ncomp; ++i) {
    const std::string id = "c" + std::to_string(i);
    const testing::DotNode* node = g.Node(id);
    ASSERT_NE(node, nullptr) << id;
    const std::string& name = model.NameList[i];
    EXPECT_THAT(node->label, HasSubstr("<B>" + Cp437ToUtf8(name) + "</B>"));
    EXPECT_EQ(node->label.find("A<SUB>o</SUB>") != std::string::npos, model.Ao[i] != 0) << name;
    EXPECT_EQ(node->label.find("P<SUB>o</SUB>") != std::string::npos, model.Po[i] != 0) << name;
    if (name == "urine" || name == "feces" || name == "excreta") {
      sinks.insert(id);
      EXPECT_EQ(node->cluster, "cluster_excretion") << name;
    } else {
      EXPECT_NE(node->cluster, "cluster_excretion") << name;
    }
  }
  EXPECT_FALSE(sinks.empty());

  // Every transfer is an edge labelled with its rate (six significant
  // digits); each box shows its compartment's own half-time, from the sum
  // of the rates out of it.
  int transfers = 0;
  for (int i = 1; i <= model.Ncomp; ++i) {
    double outflow = 0;
    for (int j = 1; j <= model.Ncomp; ++j) {
      const int t = model.TransferIndex[i][j];
      if (t == 0) continue;
      ++transfers;
      const testing::DotEdge* edge = g.Edge("c" + std::to_string(i), "c" + std::to_string(j));
      ASSERT_NE(edge, nullptr) << model.NameList[i] << "->" << model.NameList[j];
      const double rate = model.TransferRate[t];
      outflow += rate;
      EXPECT_NEAR(LabelRate(edge->label), rate, rate * 5e-6) << edge->label;
      EXPECT_THAT(edge->label, Not(HasSubstr("t\u00BD"))) << edge->label;
    }
    ExpectHalfTime(*g.Node("c" + std::to_string(i)), outflow);
  }
  EXPECT_EQ(static_cast<int>(g.edges.size()), transfers);

  // The compartments of a source group that joins several are one cluster.
  int joined = 0;
  for (int s = 1; s <= model.Nsource; ++s) {
    const auto& members = model.SourceMembers[s];
    if (members[0] < 2) continue;
    ++joined;
    std::string cluster;
    for (int m = 1; m <= members[0]; ++m) {
      const testing::DotNode* node = g.Node("c" + std::to_string(members[m]));
      ASSERT_NE(node, nullptr);
      if (m == 1) cluster = node->cluster;
      EXPECT_EQ(node->cluster, cluster) << model.NameList[members[m]];
    }
    ASSERT_NE(g.Cluster(cluster), nullptr) << model.SourceList[s];
    EXPECT_EQ(static_cast<int>(g.Cluster(cluster)->nodes.size()), members[0]);
  }
  EXPECT_EQ(static_cast<int>(g.clusters.size()), joined + 1);  // and the excretion cluster
}

INSTANTIATE_TEST_SUITE_P(Examples, GraphOfExample,
                         ::testing::Values("cs137_ingestion", "CS137_INHALATION_F",
                                           "i131_chronic"));

class GraphOfTomlExample : public ::testing::TestWithParam<const char*> {};

// A TOML model: a cluster per nuclide with every compartment (sinks in an
// excretion cluster inside it), an edge per transfer with its rate, a
// dashed decay arrow from each parent's cluster to each daughter's with
// branching x ln 2 / half-life, each box with its own half-time.
TEST_P(GraphOfTomlExample, ClustersPerNuclideAndDecayArrows) {
  TempDir dir;
  const std::string model_file = std::string("models/") + GetParam() + ".toml";
  auto result =
      RunProgram(ZARNEL_BINARY, {"graph", "-C", kExamples, model_file, "-o", dir / "m.dot"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Diagram written to " + (dir / "m.dot") + "\n");
  const testing::DotGraph g = ParseDot(ReadFileBytes(dir / "m.dot"));
  ASSERT_TRUE(g.parsed);
  const Result<ChainModel> model = LoadModel(kExamples + "/" + model_file);
  ASSERT_TRUE(model) << model.error().Text();
  EXPECT_THAT(g.label, HasSubstr(XmlEscaped(model->title)));

  std::vector<int> first;  // node number of each nuclide's first compartment
  int node_number = 0;
  for (std::size_t n = 0; n < model->nuclides.size(); ++n) {
    const ChainNuclide& nuclide = model->nuclides[n];
    const std::string cluster = "cluster_nuclide_" + std::to_string(n + 1);
    ASSERT_NE(g.Cluster(cluster), nullptr) << nuclide.name;
    EXPECT_THAT(g.Cluster(cluster)->label, HasSubstr("<B>" + XmlEscaped(nuclide.name) + "</B>"));
    first.push_back(node_number + 1);
    std::vector<double> outflow(nuclide.compartments.size(), 0);
    for (const ChainTransfer& t : nuclide.transfers) {
      outflow[static_cast<std::size_t>(t.from)] += t.rate_per_d;
      const testing::DotEdge* edge = g.Edge("c" + std::to_string(node_number + 1 + t.from),
                                            "c" + std::to_string(node_number + 1 + t.to));
      ASSERT_NE(edge, nullptr) << nuclide.name << " " << t.from << "->" << t.to;
      EXPECT_NEAR(LabelRate(edge->label), t.rate_per_d, t.rate_per_d * 5e-6) << edge->label;
    }
    for (std::size_t c = 0; c < nuclide.compartments.size(); ++c) {
      const testing::DotNode* node = g.Node("c" + std::to_string(++node_number));
      ASSERT_NE(node, nullptr);
      EXPECT_THAT(node->label, HasSubstr("<B>" + XmlEscaped(nuclide.compartments[c]) + "</B>"));
      EXPECT_EQ(node->cluster, cluster + (nuclide.sink[c] ? "_excretion" : ""))
          << nuclide.compartments[c];
      ExpectHalfTime(*node, outflow[c]);
    }
  }
  EXPECT_EQ(static_cast<int>(g.nodes.size()), node_number);

  int decays = 0;
  for (std::size_t n = 0; n < model->nuclides.size(); ++n) {
    const ChainNuclide& parent = model->nuclides[n];
    for (const ChainDaughter& daughter : parent.daughters) {
      ++decays;
      const testing::DotEdge* edge =
          g.Edge("c" + std::to_string(first[n]), "c" + std::to_string(first[daughter.nuclide]));
      ASSERT_NE(edge, nullptr) << parent.name;
      EXPECT_EQ(edge->style, "dashed");
      EXPECT_EQ(edge->ltail, "cluster_nuclide_" + std::to_string(n + 1));
      EXPECT_EQ(edge->lhead, "cluster_nuclide_" + std::to_string(daughter.nuclide + 1));
      const double rate = daughter.branching * std::log(2.0) / parent.half_life_d;
      EXPECT_NEAR(LabelRate(edge->label), rate, rate * 5e-6) << edge->label;
    }
  }
  int dashed = 0;
  for (const testing::DotEdge& edge : g.edges) dashed += edge.style == "dashed";
  EXPECT_EQ(dashed, decays);
  EXPECT_GT(decays, 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, GraphOfTomlExample,
                         ::testing::Values("sr90_y90_ingestion", "cs137_ba137m_ingestion",
                                           "cs137_ba137m_inhalation"));

// A TOML model that is rejected, or missing, gets the usual message.
TEST(GraphCommand, ARejectedTomlModelIsReported) {
  TempDir dir;
  dir.Write("bad.toml", "[[nuclide]]\nname = 1\n");
  for (const char* model : {"bad.toml", "none.toml"}) {
    auto result = RunProgram(ZARNEL_BINARY, {"graph", "-C", dir.Path(), model, "-o", "m.svg"});
    EXPECT_EQ(result.status, 2) << model;
    EXPECT_THAT(result.err, HasSubstr("zarnel: " + (dir / model))) << result.err;
  }
  EXPECT_FALSE(dir.Exists("m.svg"));
}

TEST(GraphCommand, WritesSvgAndPng) {
  TempDir dir;
  CopyTree(kExamples, dir.Path());
  for (const char* file : {"m.svg", "m.png"}) {
    auto result =
        RunProgram(ZARNEL_BINARY, {"graph", "-C", dir.Path(), "i131_chronic", "-o", file});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_THAT(ReadFileBytes(dir / "m.svg"), HasSubstr(">thyroid</text>"));
  EXPECT_EQ(ReadFileBytes(dir / "m.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// Problems end with status 2, a message naming what is wrong, and no file.
TEST(GraphCommand, ProblemsAreReportedAndWriteNothing) {
  TempDir dir;
  CopyTree(kExamples, dir.Path());
  dir.Write("input/bad.inp", "THALF abc\nCOMPARTMENTS\nSt 1\nEND LIST\nTRANSFERS\nSt->Si 2\nEOF\n");
  dir.MakeDir("taken.svg");
  const std::string model_file = dir / "input/cs137_ingestion.inp";
  const std::string model_text = ReadFileBytes(model_file);
  ASSERT_EQ(link(model_file.c_str(), (dir / "linked.svg").c_str()), 0);
  struct Case {
    const char* model;
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"nosuch", "m.svg", "no model 'nosuch' in "},
      {"bad", "m.svg", "/input/bad.inp, line 1: THALF"},
      {"cs137_ingestion", "m.gif", "m.gif: the diagram file name must end in .svg, .png or .dot"},
      {"cs137_ingestion", "missing/m.svg", "m.svg: cannot be created: No such file or directory"},
      {"cs137_ingestion", "taken.svg", "taken.svg: cannot be written: Is a directory"},
      {"cs137_ingestion", "linked.svg", "linked.svg: is the input file "},
  };
  // Side by side: each case writes (or fails to write) a file of its own.
  testing::CheckEachAtOnce(cases, [&dir](const Case& c) {
    auto result = RunProgram(ZARNEL_BINARY, {"graph", "-C", dir.Path(), c.model, "-o", c.file});
    EXPECT_EQ(result.status, 2) << c.model << " " << c.file;
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.model << " " << c.file;
    EXPECT_EQ(result.out, "") << c.model << " " << c.file;
  });
  EXPECT_FALSE(dir.Exists("m.svg"));
  EXPECT_FALSE(dir.Exists("m.gif"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.svg"));
  EXPECT_EQ(ReadFileBytes(model_file), model_text);
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tmp-")));
  }
}

// The program loads its drawing module only to draw a PNG file or a
// diagram: a copy of the program without the module solves and writes SVG
// charts, and refuses to draw the rest, naming where it looked; a file
// that is no module is refused as such. Nothing is left behind.
TEST(DrawingModule, LoadedOnlyToDrawAndAMissingOneIsReported) {
  TempDir dir;
  std::filesystem::copy_file(ZARNEL_BINARY, dir / "zarnel");
  const std::string program = dir / "zarnel";
  const std::string model = kExamples + "/models/sr90_y90_ingestion.toml";
  const ProgramResult solved = RunProgram(
      program, {"solve", model, "-o", dir / "s.csv", "-o", dir / "s.svg", "--plot", "Sr-90:body"});
  EXPECT_EQ(solved.status, 0) << solved.err;
  EXPECT_TRUE(dir.Exists("s.csv"));
  EXPECT_THAT(ReadFileBytes(dir / "s.svg"), HasSubstr("<svg"));

  struct Case {
    std::vector<std::string> args;
    const char* file;
  };
  const Case cases[] = {
      {{"graph", model, "-o", dir / "m.svg"}, "m.svg"},
      {{"graph", model, "-o", dir / "m.png"}, "m.png"},
      {{"solve", model, "-o", dir / "t.csv", "-o", dir / "t.png", "--plot", "Sr-90:body"}, "t.png"},
  };
  for (const Case& c : cases) {
    const ProgramResult missing = RunProgram(program, c.args);
    EXPECT_EQ(missing.status, 2) << c.file;
    EXPECT_THAT(missing.err, HasSubstr(std::string(c.file) +
                                       ": cannot be drawn: the drawing module is missing (looked "
                                       "for "))
        << missing.err;
    EXPECT_THAT(missing.err, HasSubstr(dir / "zarnel_drawing.so")) << missing.err;
    EXPECT_FALSE(dir.Exists(c.file)) << c.file;
  }
  dir.Write("zarnel_drawing.so", "not a module");
  const ProgramResult broken = RunProgram(program, cases[0].args);
  EXPECT_EQ(broken.status, 2);
  EXPECT_THAT(broken.err, HasSubstr("m.svg: cannot be drawn: the drawing module does not load: "))
      << broken.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tmp-")));
  }
}

}  // namespace
}  // namespace zarnel
