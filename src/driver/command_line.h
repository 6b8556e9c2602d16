// The command line of zarnel, parsed with CLI11. Each command is set up by a
// function of its own (an `Add...Command` beside the command's code) that
// gives `AddCommand` a declaration of its positionals and options, bound to
// an options struct that its action then passes on. A declaration runs only
// when its command can run or its help be shown in this invocation: each
// declared option costs the start of every run some memory pages.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// CLI11's own namespace, spelt as the library spells it.
namespace CLI {  // NOLINT(readability-identifier-naming)
class App;
class Option;
}  // namespace CLI

namespace zarnel {

// The options that every command takes, before or after the command's name.
struct CommonOptions {
  std::string directory = ".";  // -C DIR: the working directory, as the user gave it
};

// A command's work once its line is parsed; returns the exit status.
using CommandAction =
    std::function<int(const CommonOptions& common, std::ostream& out, std::ostream& err)>;

// Declares a command's positionals, options and longer help text (`footer`)
// on its subcommand.
using CommandDeclaration = std::function<void(CLI::App& command)>;

// What a command line asks for.
struct ParsedCommandLine {
  enum class Kind {
    Command,     // `action`, to be called with `common`
    Text,        // `text` for stdout (--help, --version); status 0
    UsageError,  // `text` is the one line for stderr; status 1
  };
  Kind kind = Kind::Command;
  CommandAction action;
  CommonOptions common;
  std::string text;
};

struct HelpContext;

class CommandLine {
 public:
  // `summary` opens the help text; `version` is what --version prints.
  CommandLine(std::string summary, std::string version);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // What the program does without a command (the interactive program), with
  // `summary` as its line in the help. Returns the program itself, for the
  // options that only the program without a command takes; after a
  // command's name they are unknown options.
  CLI::App& SetDefault(std::string summary, CommandAction action);

  // Adds the command `name`: `summary` is its one line in the help,
  // `action` its work. Returns the subcommand, for its positionals, options
  // and a longer text in its help (`footer`).
  CLI::App& AddCommand(std::string name, std::string summary, CommandAction action);

  // Adds the command `name` as above, its positionals, options and footer
  // declared by `declare` only once the command is needed: when an argument
  // names it (even as another option's value, which costs nothing but the
  // declaration), or for the help of the whole program.
  void AddCommand(std::string name, std::string summary, CommandDeclaration declare,
                  CommandAction action);

  // Parses the arguments (without the program's name).
  ParsedCommandLine Parse(std::span<const std::string> args);

  // Parses and runs: the command's exit status; 0 after --help or
  // --version; 1 after a usage error, which gets one line on `err`:
  // "zarnel: run: MODEL is required; try 'zarnel --help'".
  int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

  // The help text of the program (`command` empty) or of one command.
  std::string Help(std::string_view command = {}) const;

 private:
  std::unique_ptr<CLI::App> app_;
  std::shared_ptr<HelpContext> help_;
  CommonOptions common_;
  CommandAction default_action_;

  struct Command {
    CLI::App* app;
    CommandAction action;
    // Empty once it has run; declaring is no change to what the command
    // line accepts or shows, hence mutable for Help.
    mutable CommandDeclaration declare;
  };
  std::vector<Command> commands_;

  // Runs the declaration of `command` unless it has run.
  static void Declare(const Command& command);
};

// Says on `err` that a `command` line is wrong, in the words of a parse
// error ("zarnel: solve: MESSAGE; try 'zarnel --help'"), and returns the
// status of a usage error, 1. For what a command checks after parsing.
int ReportUsageError(std::ostream& err, std::string_view command, std::string_view message);

// Declares an option that may be given several times, one value each time
// (`--plot A --plot B`), collected in order into `values`. `value_name`
// names the value in the help ("GROUP").
CLI::Option* AddRepeatedOption(CLI::App& app, const std::string& name,
                               std::vector<std::string>& values, const std::string& value_name,
                               const std::string& description);

}  // namespace zarnel
