/*
 * Tests that turn compartment models into diagrams. Each test builds a ModelDiagram, renders it to
 * DOT text that ParseDot reads back, or to SVG or PNG bytes, and checks the boxes, arrows,
 * clusters and labels. Other tests check the number formatting helpers and saving by file
 * extension. SmallModel is the shared model, and Render and Dot wrap RenderModelDiagram. A failed
 * render records a test failure and yields an empty string, which makes the later checks fail too.
 */
#include "plot/diagram/model_diagram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dot/dot_graph.h"
#include "support/ok.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Ok;
using testing::ParseDot;
using testing::ReadFileBytes;
using testing::TempDir;

// A small model: an intake compartment, a group of two, a name that needs
// escaping, two sinks.
ModelDiagram SmallModel() {
  ModelDiagram d;
  d.title = "SMALL";
  d.half_life = 8.02;
  d.chronic_intake = 30;
  // Each entry gives a name, the starting amount shown as A<SUB>o</SUB>, the intake rate shown as
  // P<SUB>o</SUB> and whether it is a sink. Node ids are "c" plus the one-based index, so st is c1
  // and urine is c6.
  d.compartments = {
      {"st", 1.0, 0.0, false}, {"cs_a", 0, 0, false}, {"cs_b", 0, 0.5, false},
      {"a<b&c", 0, 0, false},  {"feces", 0, 0, true}, {"urine", 0, 0, true},
  };
  // The group takes compartments 1 and 2 by zero-based index, so it becomes cluster_1 holding c2
  // and c3.
  d.groups = {{"Cs", {1, 2}}};
  // Each transfer is {from, to, rate per day} by zero-based index. A zero rate is still drawn as
  // an arrow, but it adds nothing to a half-time: c2's only outflow is 0, so c2 shows none.
  d.transfers = {{0, 1, 24}, {0, 2, 0.00126027}, {1, 3, 0}, {2, 4, 1}, {3, 5, 2e-5}};
  return d;
}

// The diagram's bytes in `format` ("" when they cannot be made).
std::string Render(const ModelDiagram& d, DiagramFormat format) {
  const Result<std::string> bytes = RenderModelDiagram(d, format);
  // The streamed message is evaluated only when the check fails, so error() is read only on a
  // failed result.
  EXPECT_TRUE(bytes) << bytes.error().Text();
  return bytes.value_or("");
}

std::string Dot(const ModelDiagram& d) { return Render(d, DiagramFormat::Dot); }

TEST(ModelDiagram, EveryCompartmentIsABoxWithItsNameAndNonZeroValues) {
  const testing::DotGraph g = ParseDot(Dot(SmallModel()));
  ASSERT_TRUE(g.parsed);
  ASSERT_EQ(g.nodes.size(), 6u);
  struct Case {
    const char* id;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  };
  // c2 has a zero starting amount and a zero intake, so neither term appears. c4's name must reach
  // the label as HTML entities.
  const Case cases[] = {
      {"c1", {"<B>st</B>", "A<SUB>o</SUB> 1"}, {"P<SUB>o</SUB>"}},
      {"c2", {"<B>cs_a</B>"}, {"A<SUB>o</SUB>", "P<SUB>o</SUB>"}},
      {"c3", {"<B>cs_b</B>", "P<SUB>o</SUB> 0.5 /d"}, {"A<SUB>o</SUB>"}},
      {"c4", {"<B>a&lt;b&amp;c</B>"}, {}},
  };
  for (const Case& c : cases) {
    const testing::DotNode* node = g.Node(c.id);
    ASSERT_NE(node, nullptr) << c.id;
    for (const std::string& text : c.shown) EXPECT_THAT(node->label, HasSubstr(text)) << c.id;
    for (const std::string& text : c.not_shown) {
      EXPECT_THAT(node->label, Not(HasSubstr(text))) << c.id;
    }
    EXPECT_EQ(node->shape, "box") << c.id;
  }
  // The graph's own label carries the title, the half-life and the chronic intake period.
  EXPECT_THAT(g.label, HasSubstr("SMALL"));
  EXPECT_THAT(g.label, HasSubstr("half-life 8.02 d"));
  EXPECT_THAT(g.label, HasSubstr("chronic intake for 30 d"));
}

// Every transfer is an arrow labelled with its rate alone; each compartment
// shows its own half-time, ln 2 over the sum of the rates out of it (st:
// ln 2 / (24 + 0.00126027) = 0.028879 d), and none when nothing leaves it.
TEST(ModelDiagram, ArrowsShowRatesAndBoxesTheirOwnHalfTimes) {
  const testing::DotGraph g = ParseDot(Dot(SmallModel()));
  ASSERT_TRUE(g.parsed);
  struct Case {
    const char* from;
    const char* to;
    const char* rate;
  };
  const Case cases[] = {
      {"c1", "c2", "24 /d"}, {"c1", "c3", "0.00126027 /d"}, {"c2", "c4", "0 /d"},
      {"c3", "c5", "1 /d"},  {"c4", "c6", "2e-5 /d"},
  };
  // Requiring exactly five edges means the zero-rate transfer is drawn and nothing extra is added.
  ASSERT_EQ(g.edges.size(), std::size(cases));
  for (const Case& c : cases) {
    const testing::DotEdge* edge = g.Edge(c.from, c.to);
    ASSERT_NE(edge, nullptr) << c.from << "->" << c.to;
    EXPECT_EQ(edge->label, c.rate) << c.from << "->" << c.to;
    // An empty style is a plain arrow, unlike the dashed decay arrows in the nuclide test.
    EXPECT_EQ(edge->style, "") << c.from << "->" << c.to;
  }
  // Worked values: c3 has 1 /d out, so ln 2 / 1 = 0.693. c4 has 2e-5 /d out, so ln 2 / 2e-5 =
  // 34657.36, shown as 34657. The sinks c5 and c6 have no outflow.
  const std::pair<const char*, const char*> half_times[] = {
      {"c1", "t\u00BD 0.0289 d"}, {"c2", ""}, {"c3", "t\u00BD 0.693 d"},
      {"c4", "t\u00BD 34657 d"},  {"c5", ""}, {"c6", ""},
  };
  for (const auto& [id, half_time] : half_times) {
    const testing::DotNode* node = g.Node(id);
    ASSERT_NE(node, nullptr) << id;
    // An empty expected text means the box must carry no half-time mark at all.
    if (*half_time) {
      EXPECT_THAT(node->label, HasSubstr(half_time)) << id;
    } else {
      EXPECT_THAT(node->label, Not(HasSubstr("t\u00BD"))) << id;
    }
  }
}

// A model with a decay chain: a cluster per nuclide titled with its name
// and half-life, its sinks in an excretion cluster inside it, intakes in
// Bq, and one dashed decay arrow from cluster to cluster labelled with its
// branching and its rate; the decay counts in no compartment's half-time.
TEST(ModelDiagram, NuclidesAreClustersJoinedByDecayArrows) {
  ModelDiagram d;
  d.title = "CHAIN";
  d.unit = "Bq";
  d.nuclides = {{"Cs-137", 11019}, {"Ba-137m", 0.001772}};
  // The fifth field is the nuclide index. The repeated names Blood and Urine under the daughter
  // still get their own ids, c4 and c5.
  d.compartments = {
      {"Blood", 2, 0, false, 0}, {"Urine", 0, 0, true, 0}, {"Body", 0, 0.5, false, 0},
      {"Blood", 0, 0, false, 1}, {"Urine", 0, 0, true, 1},
  };
  // The last transfer is flagged as a decay with branching 0.944. Its rate, 5.9e-5, is left out of
  // Blood's half-time, which uses only 2 + 1.
  d.transfers = {{0, 1, 2}, {0, 2, 1}, {3, 4, 2}, {0, 3, 5.9e-5, true, 0.944}};
  const testing::DotGraph g = ParseDot(Dot(d));
  ASSERT_TRUE(g.parsed);
  // Cluster names number the nuclides from one.
  const testing::DotCluster* parent = g.Cluster("cluster_nuclide_1");
  const testing::DotCluster* daughter = g.Cluster("cluster_nuclide_2");
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(daughter, nullptr);
  EXPECT_THAT(parent->label, HasSubstr("<B>Cs-137</B>"));
  EXPECT_THAT(parent->label, HasSubstr("half-life 11019 d"));
  EXPECT_THAT(daughter->label, HasSubstr("half-life 0.001772 d"));
  EXPECT_EQ(g.Node("c1")->cluster, "cluster_nuclide_1");
  EXPECT_EQ(g.Node("c3")->cluster, "cluster_nuclide_1");
  EXPECT_EQ(g.Node("c2")->cluster, "cluster_nuclide_1_excretion");
  EXPECT_EQ(g.Node("c4")->cluster, "cluster_nuclide_2");
  EXPECT_EQ(g.Node("c5")->cluster, "cluster_nuclide_2_excretion");
  EXPECT_EQ(g.Cluster("cluster_nuclide_2_excretion")->rank, "same");
  EXPECT_THAT(g.Node("c1")->label, HasSubstr("A<SUB>o</SUB> 2 Bq"));
  EXPECT_THAT(g.Node("c3")->label, HasSubstr("P<SUB>o</SUB> 0.5 Bq/d"));
  EXPECT_THAT(g.Node("c1")->label, HasSubstr("t\u00BD 0.231 d"));  // ln 2 / (2 + 1)

  // Invisible edges are not counted as shown. The four visible edges are the three transfers plus
  // the one dashed decay.
  std::vector<const testing::DotEdge*> decays, shown;
  for (const testing::DotEdge& edge : g.edges) {
    if (edge.style == "dashed") decays.push_back(&edge);
    if (edge.style != "invis") shown.push_back(&edge);
  }
  EXPECT_EQ(shown.size(), 4u);
  ASSERT_EQ(decays.size(), 1u);
  EXPECT_EQ(decays[0]->ltail, "cluster_nuclide_1");
  EXPECT_EQ(decays[0]->lhead, "cluster_nuclide_2");
  // The branching 0.944 is written as a percentage, 94.4 %.
  EXPECT_THAT(decays[0]->label, HasSubstr("decay</I> 94.4 %"));
  EXPECT_THAT(decays[0]->label, HasSubstr("5.9e-5 /d"));
  // The file lays out (the clusters and the arrow between them render).
  EXPECT_THAT(Render(d, DiagramFormat::Svg), HasSubstr(">Ba&#45;137m</text>"));
}

TEST(ModelDiagram, GroupsAreClustersAndSinksStandApart) {
  const testing::DotGraph g = ParseDot(Dot(SmallModel()));
  ASSERT_TRUE(g.parsed);
  // There are exactly two clusters: the one group and the excretion cluster holding both sinks.
  ASSERT_EQ(g.clusters.size(), 2u);
  const testing::DotCluster* group = g.Cluster("cluster_1");
  ASSERT_NE(group, nullptr);
  EXPECT_THAT(group->label, HasSubstr("Cs"));
  EXPECT_EQ(group->nodes, (std::vector<std::string>{"c2", "c3"}));
  const testing::DotCluster* sinks = g.Cluster("cluster_excretion");
  ASSERT_NE(sinks, nullptr);
  EXPECT_EQ(sinks->rank, "same");
  EXPECT_EQ(sinks->nodes, (std::vector<std::string>{"c5", "c6"}));
  EXPECT_EQ(g.Node("c5")->shape, "cylinder");
  // c1 and c4 are neither grouped nor sinks, so they sit outside every cluster.
  EXPECT_EQ(g.Node("c1")->cluster, "");
  EXPECT_EQ(g.Node("c4")->cluster, "");
}

TEST(ModelDiagram, WithoutSinksOrGroupsThereAreNoClusters) {
  ModelDiagram d;
  d.title = "TWO";
  d.compartments = {{"a", 1, 0, false}, {"b", 0, 0, false}};
  d.transfers = {{0, 1, 0.5}};
  const testing::DotGraph g = ParseDot(Dot(d));
  ASSERT_TRUE(g.parsed);
  EXPECT_EQ(g.nodes.size(), 2u);
  EXPECT_TRUE(g.clusters.empty());
  // With half_life left at its default, the graph label has no half-life text.
  EXPECT_THAT(g.label, Not(HasSubstr("half-life")));
}

TEST(ModelDiagram, NumbersAsLabelsShowThem) {
  struct Case {
    double x;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0.3385, 4, "0.3385"}, {7.721e-05, 4, "7.721e-5"},
      {594, 6, "594"},       {0.277259, 6, "0.277259"},
      {1.5e8, 6, "1.5e8"},   {1, 4, "1"},
      {0, 6, "0"},
  };
  // DiagramNumber uses the given number of significant digits. Exponents drop the leading zero and
  // the plus sign, as in 7.721e-5 and 1.5e8.
  for (const Case& c : cases) EXPECT_EQ(DiagramNumber(c.x, c.digits), c.text) << c.x;

  struct HalfTime {
    double rate;  // per day
    const char* text;
  };
  // HalfTimeText turns a rate into ln 2 over it. For example, ln 2 / 0.00504107 = 137.5 is shown
  // as 138, and ln 2 / 600 = 0.001155 is shown as 0.00116. A zero or negative rate gives empty
  // text.
  const HalfTime half_times[] = {
      {24, "0.0289"},
      {0.277259, "2.5"},
      {0.00504107, "138"},
      {0.00001, "69315"},
      {1e-9, "6.93e8"},
      {600, "0.00116"},
      {0, ""},
      {-1, ""},
  };
  for (const HalfTime& c : half_times) EXPECT_EQ(HalfTimeText(c.rate), c.text) << c.rate;
}

TEST(ModelDiagram, SvgKeepsTextAndPngIsAnImage) {
  const std::string svg = Render(SmallModel(), DiagramFormat::Svg);
  EXPECT_THAT(svg, HasSubstr("<svg"));
  EXPECT_THAT(svg, HasSubstr(">cs_a</text>"));
  EXPECT_THAT(svg, HasSubstr(">a&lt;b&amp;c</text>"));
  const std::string png = Render(SmallModel(), DiagramFormat::Png);
  // These eight bytes are the fixed PNG file signature.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(ModelDiagram, SavesByExtensionWholeOrNotAtAll) {
  TempDir dir;
  for (const char* name : {"m.svg", "m.PNG", "m.dot"}) {
    // The extension is matched without regard to case, so m.PNG is accepted.
    EXPECT_TRUE(Ok(SaveModelDiagram(SmallModel(), dir / name))) << name;
  }
  // The .dot file is the graph before any layout: no bounding box, node
  // positions or sizes, so that it is laid out afresh when read.
  const std::string dot = ReadFileBytes(dir / "m.dot");
  EXPECT_THAT(dot, HasSubstr("digraph"));
  EXPECT_THAT(dot, HasSubstr("cs_a"));
  for (const char* layout : {"bb=", "pos=", "width=", "height=", "lp="}) {
    EXPECT_THAT(dot, Not(HasSubstr(layout))) << layout;
  }

  // Each failure case is different: an unknown extension, a missing parent directory, a path that
  // is a directory, and a symbolic link. Each must fail, and the error must name that path.
  dir.MakeDir("taken.svg");
  std::filesystem::create_symlink(dir / "m.svg", dir / "link.svg");
  for (const char* name : {"m.gif", "missing/m.svg", "taken.svg", "link.svg"}) {
    const Status saved = SaveModelDiagram(SmallModel(), dir / name);
    ASSERT_FALSE(saved) << name;
    EXPECT_EQ(saved.error().file, dir / name);
  }
  // The listing shows that no failed save left a new or partial file behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.svg", "m.PNG", "m.dot", "m.svg", "taken.svg"}));
  // The refused save left link.svg as a link rather than replacing it with a file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.svg"));
}

}  // namespace
}  // namespace zarnel
