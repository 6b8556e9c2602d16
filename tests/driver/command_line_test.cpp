// The command line: usage errors, help, version and -C, through the real
// executable; and the parser's own rules on commands made up for the test.
#include "driver/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "support/parallel.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::CopyTree;
using ::testing::HasSubstr;
using testing::RunProgram;
using ::testing::StartsWith;
using testing::TempDir;

const std::string kFixtures = std::string(ZARNEL_SOURCE_DIR) + "/tests/driver/fixtures/";

// Rebuilds the command line with "zarnel" in front, only to label failures. Arguments are joined
// by single spaces without quoting.
std::string Joined(const std::vector<std::string>& args) {
  std::string text = "zarnel";
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// Every usage error gives status 1 and nothing on stdout. It writes one stderr line of "zarnel: ",
// the message and "; try 'zarnel --help'". Once a command is named, its name prefixes the message,
// so "--exact" given before "run" is still reported by run.
TEST(CommandLine, UsageErrorsGiveOneLineAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // the line on stderr, without "zarnel: " and the hint
  } cases[] = {
      {{"bogus"}, "unknown command 'bogus'"},
      {{"--frob"}, "unknown option '--frob'"},
      {{"-C"}, "-C needs DIR"},
      {{"-C", "a", "b"}, "unknown command 'b'"},
      {{"run"}, "run: MODEL is required"},
      {{"run", "A", "B"}, "run: unexpected argument 'B'"},
      {{"run", "-C"}, "run: -C needs DIR"},
      {{"run", "A", "--frob"}, "run: unknown option '--frob'"},
      {{"run", "A", "--plot"}, "run: --plot needs GROUP"},
      {{"-C", "a", "run", "-C", "b", "A"}, "run: -C given more than once"},
      {{"list", "A"}, "list: unexpected argument 'A'"},
      {{"plot", "A", "B", "C"}, "plot: -o is required"},
      {{"plot", "A", "-o", "x.png"}, "plot: GROUP is required"},
      {{"plot", "A", "B", "-o", "x.png", "-o", "y.png"}, "plot: -o given more than once"},
      {{"plot", "A", "B", "-o", "x.svg", "--theme"}, "plot: --theme needs dark|light"},
      {{"plot", "A", "B", "-o", "x.svg", "--theme", "blue"},
       "plot: --theme: blue not in {dark,light}"},
      {{"run", "A", "--theme", "light"}, "run: unknown option '--theme'"},
      {{"graph", "A"}, "graph: -o is required"},
      {{"graph", "-o", "x.svg"}, "graph: MODEL is required"},
      {{"graph", "A", "B", "-o", "x.svg"}, "graph: unexpected argument 'B'"},
      {{"convert", "input/a.inp"}, "convert: -o is required"},
      {{"solve"}, "solve: MODEL.toml is required"},
      {{"dose", "--e50", "e.csv"}, "dose: MODEL.toml is required"},
      {{"dose", "m.toml", "--e50"}, "dose: --e50 needs FILE"},
      {{"dose", "m.toml", "--s-coefficients", "s.csv"},
       "dose: --s-coefficients needs --tissue-weights FILE"},
      {{"check"}, "check: MODEL is required"},
      {{"check", "A", "--tolerance"}, "check: --tolerance needs PCT"},
      {{"check", "A", "--tolerance", "0"},
       "check: --tolerance: needs a positive percentage, not '0'"},
      {{"check", "A", "--tolerance", "-1"},
       "check: --tolerance: needs a positive percentage, not '-1'"},
      {{"check", "A", "--tolerance", "1%"},
       "check: --tolerance: needs a positive percentage, not '1%'"},
      {{"check", "A", "--tolerance", "inf"},
       "check: --tolerance: needs a positive percentage, not 'inf'"},
      {{"check", "A", "--exact"}, "check: unknown option '--exact'"},
      {{"--exact", "run", "A"}, "run: unknown option '--exact'"},
      {{"--exact", "list"}, "list: unknown option '--exact'"},
      {{"--exact", "x"}, "unknown command 'x'"},
      {{"solve", "m.toml", "-o", "r.txt"},
       "solve: -o r.txt: the results go to a .csv file, a chart to a .png or .svg file"},
  };
  // Each case starts the real executable with its own arguments and checks the status, stderr and
  // stdout.
  testing::CheckEachAtOnce(cases, [](const Case& c) {
    auto result = RunProgram(ZARNEL_BINARY, c.args);
    EXPECT_EQ(result.status, 1) << Joined(c.args);
    EXPECT_EQ(result.err, "zarnel: " + std::string(c.message) + "; try 'zarnel --help'\n")
        << Joined(c.args);
    EXPECT_EQ(result.out, "") << Joined(c.args);
  });
}

// The program's help must list each command by name and synopsis. Each command's help, asked with
// --help or -h, must start with its synopsis and explain -C and every listed option.
TEST(CommandLine, HelpListsEveryCommandAndEachCommandHasItsOwn) {
  auto program = RunProgram(ZARNEL_BINARY, {"--help"});
  ASSERT_EQ(program.status, 0);
  EXPECT_EQ(program.err, "");
  EXPECT_THAT(program.out, HasSubstr("usage: zarnel [-C DIR] [--exact]\n"));
  struct Case {
    const char* command;
    const char* synopsis;
    std::vector<const char*> options;  // each explained in the command's help
  } cases[] = {
      {"run",
       "zarnel run [-C DIR] MODEL [--plot GROUP]... [--quiet] [--exact]",
       {"MODEL", "--plot", "--quiet", "--exact"}},
      {"list", "zarnel list [-C DIR]", {}},
      {"plot",
       "zarnel plot [-C DIR] MODEL GROUP... -o FILE [--theme dark|light]",
       {"MODEL", "GROUP...", "-o FILE", "--theme dark|light"}},
      {"graph", "zarnel graph [-C DIR] MODEL -o FILE", {"MODEL", "-o FILE"}},
      {"convert", "zarnel convert [-C DIR] input/NAME.inp -o NAME.toml", {"-o NAME.toml"}},
      {"solve", "zarnel solve [-C DIR] MODEL.toml", {"-o FILE", "--plot COLUMN..."}},
      {"dose",
       "zarnel dose [-C DIR] MODEL.toml [--e50 FILE] [--s-coefficients FILE] [--regions FILE] "
       "[--tissue-weights FILE] [--commitment-y YEARS] [-o FILE] [--json FILE]",
       {"MODEL.toml", "--e50 FILE", "--s-coefficients FILE", "--regions FILE",
        "--tissue-weights FILE", "--commitment-y YEARS", "-o FILE", "--json FILE"}},
      {"check", "zarnel check [-C DIR] MODEL [--tolerance PCT]", {"MODEL", "--tolerance PCT"}},
  };
  testing::CheckEachAtOnce(cases, [&program](const Case& c) {
    // The name is matched after a newline and two spaces and before a space, so a name found only
    // inside other text does not count.
    EXPECT_THAT(program.out, HasSubstr("\n  " + std::string(c.command) + " ")) << c.command;
    EXPECT_THAT(program.out, HasSubstr("       " + std::string(c.synopsis))) << c.command;
    for (const char* flag : {"--help", "-h"}) {
      auto help = RunProgram(ZARNEL_BINARY, {c.command, flag});
      EXPECT_EQ(help.status, 0) << c.command;
      EXPECT_THAT(help.out, StartsWith("usage: " + std::string(c.synopsis))) << c.command;
      EXPECT_THAT(help.out, HasSubstr("\n  -C DIR ")) << c.command;
      for (const char* option : c.options) {
        // Each option must start a help line of its own, indented by two spaces and followed by a
        // space.
        EXPECT_THAT(help.out, HasSubstr("\n  " + std::string(option) + " ")) << c.command;
      }
    }
  });
  // Help comes first, even where the rest of the line is wrong.
  EXPECT_EQ(RunProgram(ZARNEL_BINARY, {"run", "--help"}).status, 0);
  // "B" is an unexpected argument for run and alone would give status 1; --help still wins.
  EXPECT_EQ(RunProgram(ZARNEL_BINARY, {"run", "A", "B", "--help"}).status, 0);
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  auto result = RunProgram(ZARNEL_BINARY, {"--version"});
  EXPECT_EQ(result.status, 0);
  // ZARNEL_VERSION is joined to the literals by string-literal concatenation, so it must be a
  // string literal defined by the build.
  EXPECT_EQ(result.out, "zarnel " ZARNEL_VERSION "\n");
}

// -C works before the command, after it, or joined to its value as "-C<dir>". run accepts the
// lower-case "decay" and writes output/DECAY.act.
TEST(CommandLine, DirectoryBeforeOrAfterTheCommand) {
  TempDir dir;
  CopyTree(kFixtures + "decay", dir.Path());
  for (const auto& args : {std::vector<std::string>{"-C", dir.Path(), "list"},
                           std::vector<std::string>{"list", "-C", dir.Path()},
                           std::vector<std::string>{"list", "-C" + dir.Path()}}) {
    auto result = RunProgram(ZARNEL_BINARY, args);
    EXPECT_EQ(result.status, 0) << Joined(args) << result.err;
    EXPECT_EQ(result.out, "DECAY\n") << Joined(args);
  }
  for (const auto& args : {std::vector<std::string>{"-C", dir.Path(), "run", "decay", "--quiet"},
                           std::vector<std::string>{"run", "decay", "-C", dir.Path(), "--quiet"}}) {
    // The output directory is removed first, so the existence check shows that this run wrote the
    // file and not the one before.
    std::filesystem::remove_all(dir / "output");
    auto result = RunProgram(ZARNEL_BINARY, args);
    EXPECT_EQ(result.status, 0) << Joined(args) << result.err;
    EXPECT_TRUE(dir.Exists("output/DECAY.act")) << Joined(args);
  }
}

// The parser on a program made up for the test: an option of the program
// without a command, and a command with a repeated option.
struct Toy {
  // The program is named "toy" here, yet its error lines below still begin "zarnel: ".
  CommandLine line{"toy", "toy 1"};
  bool exact = false;
  std::string model;
  std::vector<std::string> groups;
  std::string seen;  // which action ran, and in which directory

  // --exact is added to the program's default action only, so the run command does not know it.
  // AddRepeatedOption collects every value of --plot, in order, into groups.
  Toy() {
    line.SetDefault("the program itself",
                    [this](const CommonOptions& common, std::ostream&, std::ostream&) {
                      seen = "default in " + common.directory;
                      return 0;
                    })
        .add_flag("--exact", exact, "exactly");
    CLI::App& run = line.AddCommand(
        "run", "runs", [this](const CommonOptions& common, std::ostream&, std::ostream&) {
          seen = "run in " + common.directory;
          // The status 7 lets the tests see that a command's own status is what Run returns.
          return 7;
        });
    run.add_option("MODEL", model, "a model")->required();
    AddRepeatedOption(run, "--plot", groups, "GROUP", "a group");
  }

  // Stdout is discarded, and stderr is handed back only when the caller asks for it.
  int Run(const std::vector<std::string>& args, std::string* err_text = nullptr) {
    std::ostringstream out, err;
    const int status = line.Run(args, out, err);
    if (err_text) *err_text = err.str();
    return status;
  }
};

TEST(CommandLineParser, ChoosesTheCommandAndPassesTheDirectory) {
  Toy toy;
  EXPECT_EQ(toy.Run({"run", "-C", "d", "M", "--plot", "a", "--plot", "b"}), 7);
  EXPECT_EQ(toy.seen, "run in d");
  EXPECT_EQ(toy.model, "M");
  EXPECT_EQ(toy.groups, (std::vector<std::string>{"a", "b"}));

  // Each --plot takes one value: a word after it is the next positional.
  Toy again;
  // Each --plot takes exactly one value, so "M" after it fills MODEL.
  EXPECT_EQ(again.Run({"run", "--plot", "a", "M"}), 7);
  EXPECT_EQ(again.model, "M");

  Toy program;
  // With no command the default action runs, and it still gets the directory from -C.
  EXPECT_EQ(program.Run({"--exact", "-C", "d"}), 0);
  EXPECT_EQ(program.seen, "default in d");
  EXPECT_TRUE(program.exact);
}

TEST(CommandLineParser, OptionsOfTheProgramAloneAreUnknownToACommand) {
  for (const auto& args : {std::vector<std::string>{"--exact", "run", "M"},
                           std::vector<std::string>{"run", "M", "--exact"}}) {
    Toy toy;
    std::string err;
    EXPECT_EQ(toy.Run(args, &err), 1);
    // Whether --exact comes before or after run, the run command reports it as unknown to itself.
    EXPECT_EQ(err, "zarnel: run: unknown option '--exact'; try 'zarnel --help'\n");
    // The action does not run when the line has a usage error.
    EXPECT_EQ(toy.seen, "");
  }
}

// Commands whose positionals and options are declared only once the
// command is needed, as zarnel's own are.
struct LazyToy {
  CommandLine line{"toy", "toy 1"};
  std::string model;
  std::string output;
  std::vector<std::string> parts;
  std::vector<std::string> columns;
  std::string seen;  // which action ran, and in which directory

  // This overload takes a callback that declares the command's positionals and options, separate
  // from the action that runs the command.
  LazyToy() {
    line.AddCommand(
        "solve", "solves",
        [this](CLI::App& command) {
          command.add_option("MODEL", model, "a model")->required();
          command.add_option("-o", output, "a file")->type_name("FILE");
          command.footer("What solve writes.");
        },
        [this](const CommonOptions& common, std::ostream&, std::ostream&) {
          seen = "solve in " + common.directory;
          return 0;
        });
    line.AddCommand(
        "merge", "merges",
        [this](CLI::App& command) {
          // PART is a vector, so it takes every remaining positional. --plot adds one value per
          // use.
          command.add_option("PART", parts, "the parts")->required();
          AddRepeatedOption(command, "--plot", columns, "COLUMN", "a column");
        },
        [this](const CommonOptions& common, std::ostream&, std::ostream&) {
          seen = "merge in " + common.directory;
          return 0;
        });
  }

  int Run(const std::vector<std::string>& args, std::string* err_text = nullptr) {
    std::ostringstream out, err;
    const int status = line.Run(args, out, err);
    if (err_text) *err_text = err.str();
    return status;
  }
};

// A command's name given as the value of an option or as a positional is a
// value: the command named first is the one that runs.
TEST(CommandLineParser, ACommandsNameAsAValueIsAValue) {
  // The directory shows as "." when -C is not given.
  struct Case {
    std::vector<std::string> args;
    const char* seen;
    const char* model;
    const char* output;
    std::vector<std::string> parts;
    std::vector<std::string> columns;
  } cases[] = {
      {{"solve", "m", "-o", "merge"}, "solve in .", "m", "merge", {}, {}},
      {{"solve", "merge"}, "solve in .", "merge", "", {}, {}},
      {{"merge", "p", "--plot", "solve", "solve"}, "merge in .", "", "", {"p", "solve"}, {"solve"}},
      {{"-C", "solve", "merge", "p"}, "merge in solve", "", "", {"p"}, {}},
      {{"merge", "-C", "merge", "solve"}, "merge in merge", "", "", {"solve"}, {}},
  };
  // A fresh LazyToy for each case keeps values from an earlier case out of the fields compared.
  // The trace labels failures with the command line.
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    LazyToy toy;
    std::string err;
    EXPECT_EQ(toy.Run(c.args, &err), 0) << err;
    EXPECT_EQ(toy.seen, c.seen);
    EXPECT_EQ(toy.model, c.model);
    EXPECT_EQ(toy.output, c.output);
    EXPECT_EQ(toy.parts, c.parts);
    EXPECT_EQ(toy.columns, c.columns);
  }
}

// One command line parses line after line: a command declared for one line
// is not declared again for the next, its usage errors name its options,
// and every help shows every command whole, asked for before any line or
// after some.
TEST(CommandLineParser, CommandsDeclaredWhenNeededParseAgainAndShowTheirHelp) {
  // Both synopses come from options that are declared only by the callbacks, so Help must produce
  // the same text whether or not a command has been parsed yet.
  const std::string program_synopses =
      "usage: zarnel [-C DIR]\n"
      "       zarnel solve [-C DIR] MODEL [-o FILE]\n"
      "       zarnel merge [-C DIR] PART... [--plot COLUMN]...\n";
  const std::string solve_help =
      "usage: zarnel solve [-C DIR] MODEL [-o FILE]\n\nsolves\n\nArguments:\n  MODEL  a model\n\n"
      "Options:\n  -C DIR      work in DIR as if zarnel were started there (before or after the "
      "command)\n  -o FILE     a file\n  -h, --help  show this help\n\nWhat solve writes.\n";
  {
    // Help is asked for in both orders on fresh lines, so asking for one help does not change the
    // other.
    LazyToy toy;
    EXPECT_THAT(toy.line.Help(), HasSubstr(program_synopses));
    EXPECT_EQ(toy.line.Help("solve"), solve_help);
  }
  {
    LazyToy toy;
    EXPECT_EQ(toy.line.Help("solve"), solve_help);
    EXPECT_THAT(toy.line.Help(), HasSubstr(program_synopses));
  }
  LazyToy toy;
  std::string err;
  // The second parse of solve on the same line overwrites model and output. The command's options
  // must work again without being declared a second time.
  EXPECT_EQ(toy.Run({"solve", "a", "-o", "x"}), 0);
  EXPECT_EQ(toy.Run({"solve", "b", "-o", "y"}), 0);
  EXPECT_EQ(toy.model, "b");
  EXPECT_EQ(toy.output, "y");
  // After earlier parses, usage errors still name the command and its options correctly.
  EXPECT_EQ(toy.Run({"solve", "b", "--frob"}, &err), 1);
  EXPECT_EQ(err, "zarnel: solve: unknown option '--frob'; try 'zarnel --help'\n");
  EXPECT_EQ(toy.Run({"merge", "--plot"}, &err), 1);
  EXPECT_EQ(err, "zarnel: merge: --plot needs COLUMN; try 'zarnel --help'\n");
  EXPECT_EQ(toy.Run({"merge"}, &err), 1);
  EXPECT_EQ(err, "zarnel: merge: PART is required; try 'zarnel --help'\n");
  EXPECT_EQ(toy.line.Help("solve"), solve_help);
  EXPECT_THAT(toy.line.Help(), HasSubstr(program_synopses));
  EXPECT_EQ(toy.Run({"merge", "p", "q"}), 0);
  EXPECT_EQ(toy.parts, (std::vector<std::string>{"p", "q"}));

  // The help of a fresh line must match the help of the line that has parsed several command
  // lines, so parsing leaves no trace in the help.
  const std::vector<std::string> help_args = {"--help"};
  std::ostringstream out, err_out;
  LazyToy fresh;
  EXPECT_EQ(fresh.line.Run(help_args, out, err_out), 0);
  EXPECT_EQ(out.str(), toy.line.Help());
}

// A command whose memory runs out where it does not say so itself ends
// with status 2 and one line, not with an abort.
TEST(CommandLineParser, AnAllocationThatFailsEndsTheCommandWithStatus2) {
  // This AddCommand has no declaring callback: the command takes no positionals or options.
  CommandLine line("summary", "zarnel 0");
  line.AddCommand(
      "grow", "asks for too much",
      [](const CommonOptions&, std::ostream&, std::ostream&) -> int { throw std::bad_alloc(); });
  std::ostringstream out, err;
  const std::vector<std::string> args = {"grow"};
  // std::bad_alloc escaping the action becomes status 2 and a single stderr line, with nothing
  // written to stdout.
  EXPECT_EQ(line.Run(args, out, err), 2);
  EXPECT_EQ(err.str(),
            "zarnel: not enough memory to finish the command; a result file it was writing line "
            "by line may be incomplete\n");
  EXPECT_EQ(out.str(), "");
}

// The program's help says what -h does after a command, in a whole line.
TEST(CommandLine, HelpSaysWhatHelpDoesAfterACommand) {
  auto program = RunProgram(ZARNEL_BINARY, {"--help"});
  EXPECT_THAT(program.out, HasSubstr("show this help; after a command, that command's help\n"));
}

// No command writes over a file it reads: an output that is a hard link
// of an input (which a comparison of names cannot see) is refused with
// status 2 before anything is computed, and the input stays as it was.
TEST(CommandLine, NoCommandWritesOverItsInputs) {
  TempDir dir;
  // The examples are copied so that the hard links and any writes stay inside the temporary
  // directory.
  CopyTree(std::string(ZARNEL_SOURCE_DIR) + "/examples", dir.Path());
  const std::string uncertain = "models/cs137_ba137m_ingestion_uncertain.toml";
  // Sampling with shard 1/1 makes part.zsp, the input of the merge case below.
  ASSERT_EQ(RunProgram(ZARNEL_BINARY, {"sample", "-C", dir.Path(), uncertain, "-n", "4", "--shard",
                                       "1/1", "-o", "part.zsp"})
                .status,
            0);
  struct Case {
    const char* input;   // the file the output is a hard link of
    const char* output;  // the link
    std::vector<std::string> args;
  } cases[] = {
      {"models/cs137_ba137m_ingestion.toml",
       "m.csv",
       {"solve", "models/cs137_ba137m_ingestion.toml", "-o", "m.csv"}},
      {"fit/cs137_whole_body.csv",
       "f.csv",
       {"fit", "fit/cs137_whole_body.toml", "fit/cs137_whole_body.csv", "-o", "f.csv"}},
      {"fit/cs137_whole_body.toml",
       "f.json",
       {"fit", "fit/cs137_whole_body.toml", "fit/cs137_whole_body.csv", "--json", "f.json"}},
      {"dose/two_organ_e50.csv",
       "d.csv",
       {"dose", "dose/two_organ.toml", "--e50", "dose/two_organ_e50.csv", "-o", "d.csv"}},
      {"models/cs137_ba137m_ingestion_uncertain.toml",
       "s.csv",
       {"sample", uncertain, "-n", "4", "-o", "s.csv"}},
      {"models/cs137_ba137m_ingestion_uncertain.toml",
       "t.csv",
       {"sensitivity", uncertain, "-o", "t.csv"}},
      {"part.zsp", "b.csv", {"merge", "part.zsp", "-o", "b.csv"}},
      {"input/cs137_ingestion.inp", "g.svg", {"graph", "cs137_ingestion", "-o", "g.svg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string before = testing::ReadFileBytes(dir / c.input);
    // A hard link gives the input a second name for the same file, so only a check of file
    // identity, not of names, can tell that the output is the input.
    ASSERT_EQ(link((dir / c.input).c_str(), (dir / c.output).c_str()), 0);
    std::vector<std::string> args = c.args;
    // -C goes just after the command name, so that every case works in the copied examples.
    args.insert(args.begin() + 1, {"-C", dir.Path()});
    const auto result = RunProgram(ZARNEL_BINARY, args);
    EXPECT_EQ(result.status, 2) << result.err;
    // The message names the output path, then the input path it shares a file with.
    EXPECT_THAT(result.err, HasSubstr(dir / c.output + ": is the input file " + dir / c.input +
                                      "; it is not written over"));
    // The input's bytes must equal those read before the run, showing it was not written to at
    // all.
    EXPECT_EQ(testing::ReadFileBytes(dir / c.input), before);
  }
}

}  // namespace
}  // namespace zarnel
