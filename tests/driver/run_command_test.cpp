// `zarnel run`, `zarnel list` and `zarnel plot` as a user calls them: the real
// executable on fixture working directories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "support/parallel.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "text/number_text.h"

namespace zarnel {
namespace {

using testing::CopyTree;
using testing::Crlf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::TempDir;

const std::string kFixtures = std::string(ZARNEL_SOURCE_DIR) + "/tests/driver/fixtures/";

// The fixture's working directory (without its expected files) in `dir`.
void CopyFixture(const std::string& name, const TempDir& dir) {
  CopyTree(kFixtures + name, dir.Path());
  std::filesystem::remove_all(dir / "expected");
}

// The milliseconds of the timing line differ from run to run.
std::string MaskMilliseconds(std::string log) {
  const std::string prefix = "Computational time (100s) = ";
  std::size_t from = log.find(prefix);
  if (from == std::string::npos) return log;
  from += prefix.size();
  std::size_t to = log.find(" ms.", from);
  if (to == std::string::npos) return log;
  return log.replace(from, to - from, "MS");
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every result file of a fixture, compared byte for byte with the expected
// file, whose rows come from the closed-form solution of the fixture's model
// (fixtures/expected_values.py) and whose other lines were written by hand.
struct FixtureCase {
  const char* fixture;
  const char* model;  // as given on the command line
  const char* stem;   // the result files' name
  bool exact;         // zarnel run --exact (files in expected-exact/)
  // The stepping is off by more than 1 % (the chronic fixture takes coarse
  // steps on purpose): the run warns and names --exact.
  bool warns;
  friend std::ostream& operator<<(std::ostream& out, const FixtureCase& c) {
    return out << c.fixture << (c.exact ? " exact" : "");
  }
};

class RunFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RunFixture, WritesEveryResultFileByteForByte) {
  const FixtureCase& c = GetParam();
  TempDir dir;
  CopyFixture(c.fixture, dir);
  std::vector<std::string> args = {"run", "-C", dir.Path(), c.model, "--quiet"};
  if (c.exact) args.emplace_back("--exact");
  auto result = RunProgram(ZARNEL_BINARY, args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  if (c.warns) {
    EXPECT_THAT(result.err, HasSubstr("zarnel: warning: the stepping result A:Total is off by"));
    EXPECT_THAT(result.err, HasSubstr("'zarnel run --exact CHRONIC' writes the exact numbers"));
  } else {
    EXPECT_EQ(result.err, "");
  }
  const std::string expected =
      kFixtures + c.fixture + (c.exact ? "/expected-exact/" : "/expected/");
  for (const char* ext : {".act", ".u50", ".ext", ".log"}) {
    const std::string name = std::string(c.stem) + ext;
    std::string actual = ReadFileBytes(dir / ("output/" + name));
    if (std::string(ext) == ".log") actual = MaskMilliseconds(actual);
    EXPECT_EQ(actual, ReadFileBytes(expected + name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RunFixture,
    ::testing::Values(FixtureCase{"decay", "decay", "DECAY", false, false},
                      FixtureCase{"chronic", "Chronic", "CHRONIC", false, true},
                      FixtureCase{"decay", "decay", "DECAY", true, false},
                      FixtureCase{"chronic", "Chronic", "CHRONIC", true, false}),
    [](const auto& test) {
      return std::string(test.param.fixture) + (test.param.exact ? "_exact" : "");
    });

// A body emptied in the first step (100 per day): the result files end at
// the first report time, as they always have, while the CSV has a row at
// every report time (the body 0, the urine and the transformations held),
// and stderr says from when the body was empty. Stepping and exact alike.
TEST(RunCommand, EmptiedBodyStillGivesEveryRowOfTheCsv) {
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "stepping");
    TempDir dir;
    dir.Write("writim.dat", "Report times\r\nSTART\r\n1\r\n2\r\n3\r\nEND\r\n");
    dir.Write("timin.dat", "1, 1, 1, 1, 1\r\n1, 2, 3, 4\r\n");
    dir.MakeDir("input");
    dir.Write("input/empty.inp",
              "Emptied at once\r\nTHALF 0.6931471\r\nCOMPARTMENTS\r\nBody 1\r\nEND LIST\r\n"
              "TRANSFERS\r\nBody->Urine 100\r\nEOF\r\n");
    std::vector<std::string> args = {"run", "-C", dir.Path(), "EMPTY", "--quiet"};
    if (exact) args.emplace_back("--exact");
    auto result = RunProgram(ZARNEL_BINARY, args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("zarnel: the body is empty from 1 d on"));
    EXPECT_THAT(ReadFileBytes(dir / "output/EMPTY.log"),
                HasSubstr("Compartments are exhausted, quit.\r\n"));
    const std::string act = ReadFileBytes(dir / "output/EMPTY.act");
    EXPECT_EQ(std::count(act.begin(), act.end(), '\n'), 4) << act;  // title, heading, 0, 1 d
    std::istringstream csv(ReadFileBytes(dir / "output/EMPTY.csv"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
      rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(rows[0], (std::vector<std::string>{"time_d", "A:body", "A:urine", "A:Total", "U:body",
                                                 "E_u_per_d", "E_f_per_d", "R_lng", "R_tb"}));
    // rows[2] is the report at 1 d, where the body is found empty.
    EXPECT_EQ(rows[2][1], "0");
    EXPECT_NE(rows[2][2], "0");  // what was excreted
    EXPECT_NE(rows[2][4], "0");  // and transformed
    for (std::size_t r = 3; r <= 4; ++r) {
      std::vector<std::string> held = rows[2];
      held[0] = std::to_string(r - 1);
      EXPECT_EQ(rows[r], held) << "row " << r;
    }
  }
}

TEST(RunCommand, PrintsTheConsoleTextAsPlainLines) {
  TempDir dir;
  CopyFixture("decay", dir);
  auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "DECAY"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* line : {"ZARNEL : Activity calculations\n", "Thalf (d) = .6931471 \n",
                           "System of 2 compartments and 1 transfers.\n",
                           " A(t) : OUTPUT\\DECAY.ACT\n", "Computations started:\n",
                           " Time (d) post intake =  3.00E+00\n", " Calculations completed:\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no escape codes";
  EXPECT_EQ(result.out.find("ress any key"), std::string::npos) << "nobody to press a key";
}

TEST(RunCommand, SaysWhatIsMissingWithoutAskingForAKey) {
  TempDir dir;
  dir.MakeDir("input");
  auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "DECAY"});
  EXPECT_EQ(result.status, 2);
  for (const char* line :
       {"\nThe file WRITIM.DAT was not found!\n", "\nThe file TIMIN.DAT was not found!\n",
        "\nNo input files (*.INP) are present\n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  EXPECT_EQ(result.out.find("ress any key"), std::string::npos) << result.out;
}

TEST(RunCommand, AReaderThatStopsEarlyDoesNotCutTheRunShort) {
  TempDir dir;
  CopyFixture("chronic", dir);
  const std::string command = std::string("'") + ZARNEL_BINARY + "' run -C '" + dir.Path() +
                              "' CHRONIC | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}";
  auto result = RunProgram("/bin/bash", {"-c", command});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(ReadFileBytes(dir / "output/CHRONIC.log").find("Data reporte for 5 times."),
            std::string::npos);
}

TEST(RunCommand, SavesTheChartsAsImages) {
  TempDir dir;
  CopyFixture("chronic", dir);
  auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "CHRONIC", "--plot", "B",
                                           "--plot", "total", "--quiet"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* png : {"CHRONIC.retention.png", "CHRONIC.B.png", "CHRONIC.Total.png"}) {
    std::string bytes = ReadFileBytes(dir / (std::string("output/") + png));
    ASSERT_GT(bytes.size(), 1000u) << png;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << png;
  }
}

// The chronic fixture's retention passes 1 (Bq per Bq/d) at 0.5 and 1 d,
// above the live chart's fixed limit: the console says so, and the saved
// chart, widened to the data, is a different picture from the live one.
TEST(RunCommand, SaysHowManyPointsFellOutsideTheLiveChart) {
  TempDir dir;
  CopyFixture("chronic", dir);
  auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "CHRONIC"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The points the live chart marks: the report rows but the last, which
  // ends the run; those of R_tb above 1 or below 1.1e-5 fall outside
  // (0.5 d: 1.049, 1 d: 1.155 by the closed form of expected_values.py).
  EXPECT_THAT(result.out, HasSubstr(" Calculations completed:\n 2 of 3 points outside the chart\n"
                                    " System solved in "));
  // Within the limits nothing is said.
  TempDir acute;
  CopyFixture("decay", acute);
  auto inside = RunProgram(ZARNEL_BINARY, {"run", "-C", acute.Path(), "DECAY"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  EXPECT_THAT(inside.out, Not(HasSubstr("outside the chart")));
}

// Bytes beyond ASCII in a legacy model are code page 437 for every
// command: the CSV file, the TOML file of convert, the console text and the
// group names given to plot are UTF-8 (0x84 is "ä", UTF-8 C3 A4), while
// the legacy result files keep the model's bytes as they are.
TEST(RunCommand, NamesBeyondAsciiAreCodePage437ForEveryCommand) {
  TempDir dir;
  CopyFixture("decay", dir);
  dir.Write("input/umlaut.inp", Crlf("A model\nCOMPARTMENTS\nb\x84r 1\nEND LIST\nTRANSFERS\n"
                                     "b\x84r->urine 1\nEOF\n"));
  auto run = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "UMLAUT"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("b\xC3\xA4r"));
  EXPECT_THAT(run.out, Not(HasSubstr("b\x84r")));
  const std::string csv = ReadFileBytes(dir / "output/UMLAUT.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "time_d,A:b\xC3\xA4r,A:urine,A:Total,U:b\xC3\xA4r,E_u_per_d,E_f_per_d,R_lng,R_tb");
  // The legacy files as the legacy program wrote them: the byte itself.
  EXPECT_THAT(ReadFileBytes(dir / "output/UMLAUT.act"), HasSubstr("b\x84r"));
  EXPECT_THAT(ReadFileBytes(dir / "output/UMLAUT.act"), Not(HasSubstr("b\xC3\xA4r")));

  auto converted =
      RunProgram(ZARNEL_BINARY, {"convert", "-C", dir.Path(), "input/umlaut.inp", "-o", "u.toml"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_THAT(ReadFileBytes(dir / "u.toml"), HasSubstr("\"b\xC3\xA4r\""));

  for (const char* group : {"b\xC3\xA4r", "B\xC3\xA4R", "b\x84r"}) {
    auto plotted =
        RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "UMLAUT", group, "-o", "g.svg"});
    EXPECT_EQ(plotted.status, 0) << group << ": " << plotted.err;
    EXPECT_THAT(plotted.out, HasSubstr("Compartment: B\xC3\xA4r")) << group;
  }
}

TEST(RunCommand, WarnsAboutAGroupThatIsNotThereAndStillSucceeds) {
  TempDir dir;
  CopyFixture("chronic", dir);
  auto result =
      RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "CHRONIC", "--plot", "lung", "--quiet"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("no group 'lung' to plot; the groups are B, Feces, Urine, Total"),
            std::string::npos)
      << result.err;
}

TEST(RunCommand, InputProblemsExitWithStatusTwoAndOneLineOnStderr) {
  struct Case {
    const char* name;
    std::vector<std::string> remove;  // files removed from the decay fixture
    const char* model;
    const char* message;
  } cases[] = {
      {"missing time files",
       {"writim.dat", "timin.dat"},
       "DECAY",
       "missing in DIR: writim.dat, timin.dat\n"},
      {"no model files", {"input/decay.inp"}, "DECAY", "missing in DIR: input/*.inp\n"},
      {"model not listed",
       {},
       "OTHER",
       "no model 'OTHER' in DIR/input (zarnel list shows the models)\n"},
  };
  testing::CheckEachAtOnce(cases, [](const Case& c) {
    TempDir dir;
    CopyFixture("decay", dir);
    for (const std::string& file : c.remove) std::filesystem::remove(dir / file);
    auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), c.model, "--quiet"});
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.err, "zarnel: " + ReplaceAll(c.message, "DIR", dir.Path())) << c.name;
    EXPECT_FALSE(dir.Exists("output/DECAY.log")) << c.name;
  });
}

TEST(RunCommand, RejectedModelIsReportedWithFileAndLine) {
  TempDir dir;
  CopyFixture("decay", dir);
  dir.Write("input/decay.inp", "header\r\nCOMPARTMENTS\r\nBody 1\r\n");
  auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "DECAY", "--quiet"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("zarnel: " + dir.Path() + "/input/decay.inp, line 3: ", 0), 0u)
      << result.err;
  EXPECT_NE(result.err.find("END L"), std::string::npos) << result.err;
  // The log says what happened, in the program's own words, and nothing
  // was computed.
  std::string log = ReadFileBytes(dir / "output/DECAY.log");
  EXPECT_NE(log.find("input\\decay.inp, line 3: "), std::string::npos) << log;
  EXPECT_FALSE(dir.Exists("output/DECAY.act"));
}

// The messages of the commands name files as they are on disk, from where
// zarnel was started: "input/decay.inp", not the program's "input\DECAY.inp".
TEST(CommandMessages, NameFilesAsTheyAreOnDisk) {
  struct Case {
    const char* name;
    const char* file;     // written into the decay fixture ("" for none)
    const char* content;  // its content; a directory when null
    const char* command;  // run in the fixture's directory
    const char* message;  // the start of stderr
  } cases[] = {
      {"model file", "input/decay.inp", "header\r\nCOMPARTMENTS\r\nBody 1\r\n", "run decay",
       "zarnel: input/decay.inp, line 3: "},
      {"report times", "writim.dat", "START\r\n1\r\n", "run decay", "zarnel: writim.dat, line 2: "},
      {"step schedule", "timin.dat", "0,1,1,1,1,10,20,30,40\r\n", "run decay",
       "zarnel: timin.dat, line 1: "},
      {"result file", "output/DECAY.log", nullptr, "run decay", "zarnel: output/DECAY.log: "},
      {"graph of a rejected model", "input/decay.inp", "header\r\nCOMPARTMENTS\r\n",
       "graph DECAY -o d.svg", "zarnel: input/decay.inp, line 2: "},
      {"plot before a run", "", "", "plot Decay body -o d.svg", "zarnel: output/DECAY.act: "},
  };
  testing::CheckEachAtOnce(cases, [](const Case& c) {
    TempDir dir;
    CopyFixture("decay", dir);
    if (c.content == nullptr) {
      dir.MakeDir(c.file);
    } else if (*c.file != '\0') {
      dir.Write(c.file, c.content);
    }
    const std::string command = "cd '" + dir.Path() + "' && '" + ZARNEL_BINARY + "' " + c.command;
    auto result = RunProgram("/bin/bash", {"-c", command});
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << c.name << ": " << result.err;
    EXPECT_EQ(result.err.find('\\'), std::string::npos) << c.name << ": " << result.err;
  });
}

TEST(RunCommand, MakesTheOutputDirectoryWhenItIsMissing) {
  TempDir dir;
  CopyFixture("decay", dir);
  std::filesystem::remove_all(dir / "output");
  auto result = RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "decay", "--quiet"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(dir.Exists("output/DECAY.act"));
}

TEST(ListCommand, ListsEveryModelInByteOrder) {
  TempDir dir;
  CopyFixture("decay", dir);
  for (int i = 0; i < 35; ++i) dir.Write("input/m" + std::to_string(i) + ".inp", "");
  dir.Write("input/Zeta.old.inp", "");
  dir.Write("input/.hidden.inp", "");
  dir.MakeDir("input/folder.inp");
  auto result = RunProgram(ZARNEL_BINARY, {"list", "-C", dir.Path()});
  ASSERT_EQ(result.status, 0);
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 37u) << result.out;  // nothing is cut at 29
  EXPECT_EQ(lines.front(), "DECAY");
  EXPECT_EQ(lines[1], "M0");
  EXPECT_EQ(lines[2], "M1");
  EXPECT_EQ(lines[3], "M10");
  EXPECT_EQ(lines.back(), "ZETA");
}

TEST(PlotCommand, DrawsAGroupFromTheActivityFile) {
  TempDir dir;
  CopyFixture("chronic", dir);
  ASSERT_EQ(RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "chronic", "--quiet"}).status, 0);
  auto result =
      RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "chronic", "urine", "-o", "u.svg"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Compartment: Urine     \n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("t:  5.00E-01-> 3.00E+00\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("y:  3.93E-01-> 9.50E-01\n"), std::string::npos) << result.out;
  EXPECT_NE(ReadFileBytes(dir / "u.svg").find("<svg"), std::string::npos);

  EXPECT_NE(result.out.find("Chart written to " + (dir / "u.svg") + "\n"), std::string::npos)
      << result.out;

  auto missing =
      RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "chronic", "lung", "-o", "u.png"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no group 'lung'"), std::string::npos) << missing.err;
}

// Several groups on one chart, named in a legend, the value axis in the
// chronic intake's unit; --theme light for print.
TEST(PlotCommand, DrawsSeveralGroupsOnOneChart) {
  TempDir dir;
  CopyFixture("chronic", dir);
  ASSERT_EQ(RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "chronic", "--quiet"}).status, 0);
  auto result = RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "CHRONIC", "b", "urine",
                                           "Total", "-o", "all.svg", "--theme", "light"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* line :
       {"Compartment: B         \n", "Compartment: Urine     \n", "Compartment: Total     \n"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
  }
  EXPECT_NE(result.out.find("Chart written to " + (dir / "all.svg") + "\n"), std::string::npos);
  const std::string svg = ReadFileBytes(dir / "all.svg");
  for (const char* text : {">B</text>", ">Urine</text>", ">Total</text>", ">CHRONIC</text>",
                           ">Bq per Bq/d</text>", ">Time (d)</text>"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  EXPECT_NE(svg.find("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"), std::string::npos);

  // Problems: a group that is not there, a model that is not there, a file
  // type that is not a chart; none leaves a file.
  const std::vector<std::vector<std::string>> problems = {
      {"chronic", "b", "lung", "-o", "x.svg"},
      {"nosuch", "b", "-o", "x.svg"},
      {"chronic", "b", "-o", "x.gif"},
  };
  for (std::vector<std::string> args : problems) {
    args.insert(args.begin(), {"plot", "-C", dir.Path()});
    auto bad = RunProgram(ZARNEL_BINARY, args);
    EXPECT_EQ(bad.status, 2) << args[3];
    EXPECT_NE(bad.err.find("zarnel: "), std::string::npos) << args[3];
  }
  EXPECT_FALSE(dir.Exists("x.svg"));
  EXPECT_FALSE(dir.Exists("x.gif"));

  // A chart that would be the activity file or the model file under
  // another name is refused; both stay as they were.
  for (const char* input : {"output/CHRONIC.act", "input/chronic.inp"}) {
    const std::string before = ReadFileBytes(dir / input);
    ASSERT_EQ(link((dir / input).c_str(), (dir / "linked.svg").c_str()), 0);
    auto refused =
        RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "chronic", "b", "-o", "linked.svg"});
    EXPECT_EQ(refused.status, 2) << input;
    EXPECT_THAT(refused.err, HasSubstr("linked.svg: is the input file ")) << input;
    EXPECT_EQ(ReadFileBytes(dir / input), before) << input;
    std::filesystem::remove(dir / "linked.svg");
  }
}

// The range line "y: ..." of column k (1-based) of an activity file, as the
// read-back finds it: rows after the time-0 row with a value of 1e-10 or more.
std::string RangeOfColumn(const std::string& act, int k) {
  std::istringstream lines(act);
  std::string line;
  std::getline(lines, line);  // title
  std::getline(lines, line);  // column headings
  double ymin = 1e20, ymax = 0;
  while (std::getline(lines, line)) {
    const double t = TextToNumber(line.substr(0, 10));
    const double v = TextToNumber(line.substr(static_cast<std::size_t>(11 * k - 2), 11));
    if (t == 0 || v < 1e-10) continue;
    ymin = std::min(ymin, v);
    ymax = std::max(ymax, v);
  }
  return "y: " + FormatField("##.##^^^^", ymin) + "->" + FormatField("##.##^^^^", ymax) + "\n";
}

TEST(PlotCommand, FindsTheColumnByTheModelsOwnGroups) {
  TempDir dir;
  CopyFixture("chronic", dir);
  // "lung a" (a name with a blank, possible as a transfer source) is group
  // 2; the column heading of the activity file reads "lung a" as two words.
  dir.Write("input/blank.inp",
            "m\r\nCOM\r\nGut 1\r\nLung_x 0.5\r\nEND L\r\nT\r\nLung A->Blood 1\r\nGut->Blood "
            "2\r\nBlood->Urine 0.5\r\nEOF\r\n");
  ASSERT_EQ(RunProgram(ZARNEL_BINARY, {"run", "-C", dir.Path(), "blank", "--quiet"}).status, 0);
  const std::string act = ReadFileBytes(dir / "output/BLANK.act");
  // Groups: Gut, Lung, Lung A, Blood, Urine, Total.
  const struct {
    const char* group;
    int column;
  } cases[] = {{"blood", 4}, {"URINE", 5}, {"lung", 2}, {"total", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    auto result =
        RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "blank", c.group, "-o", "g.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(RangeOfColumn(act, c.column)), std::string::npos) << result.out;
  }

  // An activity file of the model as it was before a change is refused.
  dir.Write("input/blank.inp", "m\r\nCOM\r\nGut 1\r\nEND L\r\nT\r\nGut->Blood 2\r\nEOF\r\n");
  auto stale =
      RunProgram(ZARNEL_BINARY, {"plot", "-C", dir.Path(), "blank", "blood", "-o", "g.png"});
  EXPECT_EQ(stale.status, 2);
  EXPECT_EQ(stale.err,
            "zarnel: " + dir.Path() +
                "/output/BLANK.act, line 2: the columns are not those of the model as it is "
                "now (run it again)\n");
}

TEST(CommandLine, InteractiveProgramWithoutATerminalPointsAtRun) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-C", "/tmp"},
        std::vector<std::string>{"--exact"}, std::vector<std::string>{"--exact", "-C", "/tmp"}}) {
    auto result = RunProgram(ZARNEL_BINARY, args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("zarnel run"), std::string::npos) << result.err;
  }
}

TEST(Executable, ExportsGfxOleStringParams) {
  auto result = RunProgram("/usr/bin/nm", {"-D", "--defined-only", ZARNEL_BINARY});
  EXPECT_NE(result.out.find(" T Gfx_OleStringParams\n"), std::string::npos);
}

}  // namespace
}  // namespace zarnel
