#include "driver/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <new>
#include <ostream>
#include <utility>

#include "driver/commands.h"

namespace zarnel {

// What the help shows beside the options themselves.
struct HelpContext {
  std::string default_summary;             // the program without a command
  std::vector<const CLI::Option*> common;  // options of every command (-C)
  std::string notes;                       // the end of the program's help
};

namespace {

constexpr std::string_view kProgram = "zarnel";
constexpr std::size_t kMaxLabelWidth = 24;  // columns of the option labels in the help

bool IsHelpOrVersion(const CLI::Option* opt) {
  const std::string name = opt->get_name();
  return name == "--help" || name == "--version";
}

// The options of `app` that its help and synopsis show, in the order they
// were declared: positionals or the others.
std::vector<const CLI::Option*> ShownOptions(const CLI::App& app, bool positional) {
  return app.get_options([positional](const CLI::Option* opt) {
    return opt->get_positional() == positional && !IsHelpOrVersion(opt);
  });
}

// True when the option takes values after its name.
bool TakesValue(const CLI::Option& opt) { return opt.get_expected_max() > 0; }

// True when one occurrence of the option takes any number of values.
bool TakesSeveral(const CLI::Option& opt) {
  return opt.get_expected_max() >= CLI::detail::expected_max_vector_size &&
         opt.get_allow_extra_args();
}

// True when the option may be given again, each time with its own value.
bool Repeats(const CLI::Option& opt) {
  return opt.get_expected_max() >= CLI::detail::expected_max_vector_size &&
         !opt.get_allow_extra_args();
}

// "-o FILE", "--plot GROUP", "--quiet", "MODEL", "GROUP...".
std::string Label(const CLI::Option& opt) {
  if (opt.get_positional()) {
    return opt.get_name(true, false) + (TakesSeveral(opt) || Repeats(opt) ? "..." : "");
  }
  std::string label = opt.get_name();
  if (TakesValue(opt)) label += " " + opt.get_type_name() + (TakesSeveral(opt) ? "..." : "");
  return label;
}

// The label as the synopsis shows it: optional parts in brackets, a
// repeatable option followed by "...".
std::string SynopsisItem(const CLI::Option& opt) {
  std::string item = Label(opt);
  if (!opt.get_required()) item = "[" + item + "]";
  if (!opt.get_positional() && Repeats(opt)) item += "...";
  return item;
}

bool IsCommon(const HelpContext& context, const CLI::Option* opt) {
  return std::find(context.common.begin(), context.common.end(), opt) != context.common.end();
}

// "zarnel run [-C DIR] MODEL [--plot GROUP]... [--quiet]"; for the program
// itself "zarnel [-C DIR]" and the options that it alone takes.
std::string Synopsis(const HelpContext& context, const CLI::App& app, const CLI::App& top) {
  std::string line(kProgram);
  if (&app != &top) line += " " + app.get_name();
  for (const CLI::Option* opt : context.common) line += " " + SynopsisItem(*opt);
  const bool is_top = &app == &top;
  for (const CLI::Option* opt : ShownOptions(app, true)) line += " " + SynopsisItem(*opt);
  for (const CLI::Option* opt : ShownOptions(app, false)) {
    if (!is_top || !IsCommon(context, opt)) line += " " + SynopsisItem(*opt);
  }
  return line;
}

// Rows of a table in the help: a label, then its text.
using Rows = std::vector<std::pair<std::string, std::string>>;

// Two columns: labels, then texts, aligned; a text's further lines are
// indented to its column.
std::string Table(const Rows& rows) {
  std::size_t width = 0;
  for (const auto& [label, text] : rows) width = std::max(width, label.size());
  width = std::min(width, kMaxLabelWidth);
  const std::string indent(width + 4, ' ');
  std::string out;
  for (const auto& [label, text] : rows) {
    out += "  " + label;
    if (text.empty()) {
      out += '\n';
      continue;
    }
    out += label.size() > width ? "\n" + indent : std::string(width - label.size() + 2, ' ');
    for (char c : text) out += c == '\n' ? "\n" + indent : std::string(1, c);
    out += '\n';
  }
  return out;
}

Rows OptionRows(const std::vector<const CLI::Option*>& options) {
  Rows rows;
  for (const CLI::Option* opt : options) rows.emplace_back(Label(*opt), opt->get_description());
  return rows;
}

// The help texts: a synopsis per command, then what each argument and
// option means.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::shared_ptr<const HelpContext> context)
      : context_(std::move(context)) {}

  std::string make_help(const CLI::App* app, std::string /*name*/,
                        CLI::AppFormatMode /*mode*/) const override {
    const CLI::App* top = app;
    while (top->get_parent() != nullptr) top = top->get_parent();
    return app == top ? ProgramHelp(*app) : CommandHelp(*app, *top);
  }

 private:
  std::string ProgramHelp(const CLI::App& app) const {
    std::string out = app.get_description() + "\n\n";
    const auto commands = app.get_subcommands({});
    out += "usage: " + Synopsis(*context_, app, app) + "\n";
    for (const CLI::App* command : commands) {
      out += "       " + Synopsis(*context_, *command, app) + "\n";
    }
    out += "       " + std::string(kProgram) + " [COMMAND] --help\n";
    out += "       " + std::string(kProgram) + " --version\n\n";

    Rows rows{{"(none)", context_->default_summary}};
    for (const CLI::App* command : commands) {
      rows.emplace_back(command->get_name(), command->get_description());
    }
    out += "Commands:\n" + Table(rows);
    rows = OptionRows(ShownOptions(app, false));
    rows.emplace_back("-h, --help", "show this help; after a command, that command's help");
    rows.emplace_back("--version", "show the version");
    out += "\nOptions:\n" + Table(rows);
    return out + "\n" + context_->notes + "\n";
  }

  std::string CommandHelp(const CLI::App& command, const CLI::App& top) const {
    std::string out =
        "usage: " + Synopsis(*context_, command, top) + "\n\n" + command.get_description() + "\n";
    const auto positionals = ShownOptions(command, true);
    if (!positionals.empty()) out += "\nArguments:\n" + Table(OptionRows(positionals));
    Rows rows = OptionRows(context_->common);
    for (const auto& row : OptionRows(ShownOptions(command, false))) rows.push_back(row);
    rows.emplace_back("-h, --help", "show this help");
    out += "\nOptions:\n" + Table(rows);
    if (!command.get_footer().empty()) out += "\n" + command.get_footer() + "\n";
    return out;
  }

  std::shared_ptr<const HelpContext> context_;
};

// CLI11's message of a parse error in the program's words: "-C needs DIR"
// instead of "-C: 1 required DIR missing".
std::string UsageMessage(const CLI::ParseError& error) {
  std::string message = error.what();
  std::replace(message.begin(), message.end(), '\n', ' ');
  const std::size_t colon = message.find(": ");
  if (colon != std::string::npos && message.front() == '-') {
    const std::string option = message.substr(0, colon);
    const std::string rest = message.substr(colon + 2);
    const std::string needs_prefix = "1 required ";
    const std::string needs_suffix = " missing";
    if (rest.starts_with(needs_prefix) && rest.ends_with(needs_suffix)) {
      return option + " needs " +
             rest.substr(needs_prefix.size(),
                         rest.size() - needs_prefix.size() - needs_suffix.size());
    }
    if (rest.starts_with("At Most ")) return option + " given more than once";
  }
  return message;
}

}  // namespace

CommandLine::CommandLine(std::string summary, std::string version)
    : app_(std::make_unique<CLI::App>(std::move(summary), std::string(kProgram))),
      help_(std::make_shared<HelpContext>()) {
  app_->formatter(std::make_shared<HelpFormatter>(help_));
  app_->set_version_flag("--version", std::move(version), "show the version");
  // Arguments that no command takes are reported by Parse, in its words;
  // options of the program itself are also taken after a command's name.
  app_->allow_extras();
  app_->fallthrough();
  app_->require_subcommand(0, 1);
  help_->common.push_back(
      app_->add_option("-C", common_.directory,
                       "work in DIR as if zarnel were started there (before or after the command)")
          ->type_name("DIR"));
  help_->notes =
      "The working directory holds writim.dat, timin.dat and input/*.inp; the results go to\n"
      "output/. Exit status: 0 done; 1 usage error; 2 an input or output problem (nothing or\n"
      "not everything computed or written); 3 written, but incomplete or suspect.";
}

CommandLine::~CommandLine() = default;

CLI::App& CommandLine::SetDefault(std::string summary, CommandAction action) {
  help_->default_summary = std::move(summary);
  default_action_ = std::move(action);
  return *app_;
}

CLI::App& CommandLine::AddCommand(std::string name, std::string summary, CommandAction action) {
  CLI::App* command = app_->add_subcommand(std::move(name), std::move(summary));
  commands_.push_back({command, std::move(action), {}});
  return *command;
}

void CommandLine::AddCommand(std::string name, std::string summary, CommandDeclaration declare,
                             CommandAction action) {
  CLI::App* command = app_->add_subcommand(std::move(name), std::move(summary));
  commands_.push_back({command, std::move(action), std::move(declare)});
}

void CommandLine::Declare(const Command& command) {
  if (!command.declare) return;
  const CommandDeclaration declare = std::move(command.declare);
  command.declare = nullptr;
  declare(*command.app);
}

ParsedCommandLine CommandLine::Parse(std::span<const std::string> args) {
  ParsedCommandLine parsed;
  common_ = CommonOptions{};
  // Only a command that an argument names can be chosen; the rest need no
  // options to parse this line.
  for (const std::string& arg : args) {
    for (const Command& command : commands_) {
      if (command.app->check_name(arg)) Declare(command);
    }
  }
  try {
    app_->clear();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app_->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const auto asked = app_->get_subcommands();
    parsed.kind = ParsedCommandLine::Kind::Text;
    parsed.text = Help(asked.empty() ? std::string() : asked.back()->get_name());
    return parsed;
  } catch (const CLI::CallForVersion& version) {
    parsed.kind = ParsedCommandLine::Kind::Text;
    parsed.text = std::string(version.what()) + "\n";
    return parsed;
  } catch (const CLI::ParseError& error) {
    parsed.kind = ParsedCommandLine::Kind::UsageError;
    parsed.text = UsageMessage(error);
  }
  const std::vector<CLI::App*> chosen = app_->get_subcommands();
  const CLI::App* command = chosen.empty() ? nullptr : chosen.back();

  if (parsed.kind == ParsedCommandLine::Kind::Command) {
    std::vector<std::string> extra = app_->remaining(true);
    if (command != nullptr) {
      // The options of the program without a command are not a command's.
      for (const CLI::Option* opt : ShownOptions(*app_, false)) {
        if (opt->count() > 0 && !IsCommon(*help_, opt)) {
          extra.insert(extra.begin(), opt->get_name());
        }
      }
    }
    if (!extra.empty()) {
      const std::string& arg = extra.front();
      parsed.kind = ParsedCommandLine::Kind::UsageError;
      if (arg.size() > 1 && arg.front() == '-') {
        parsed.text = "unknown option '" + arg + "'";
      } else if (command == nullptr) {
        parsed.text = "unknown command '" + arg + "'";
      } else {
        parsed.text = "unexpected argument '" + arg + "'";
      }
    }
  }
  if (parsed.kind == ParsedCommandLine::Kind::UsageError) {
    const std::string where = command == nullptr ? "" : command->get_name() + ": ";
    parsed.text = std::string(kProgram) + ": " + where + parsed.text + "; try '" +
                  std::string(kProgram) + " --help'";
    return parsed;
  }

  parsed.action = default_action_;
  for (const Command& candidate : commands_) {
    if (candidate.app == command) parsed.action = candidate.action;
  }
  parsed.common = common_;
  return parsed;
}

int CommandLine::Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = Parse(args);
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Text:
      out << parsed.text << std::flush;
      return kExitOk;
    case ParsedCommandLine::Kind::UsageError:
      err << parsed.text << '\n';
      return kExitUsage;
    case ParsedCommandLine::Kind::Command:
      break;
  }
  // A command that knows the size of its work says what ran out itself;
  // any other allocation that cannot be had ends the command here, with
  // status 2 instead of an abort.
  try {
    return parsed.action(parsed.common, out, err);
  } catch (const std::bad_alloc&) {
    err << kProgram
        << ": not enough memory to finish the command; a result file it was writing line by "
           "line may be incomplete\n";
    return kExitInput;
  }
}

std::string CommandLine::Help(std::string_view command) const {
  // The program's help shows every command's synopsis.
  for (const Command& candidate : commands_) {
    if (command.empty() || candidate.app->get_name() == command) Declare(candidate);
  }
  // Straight to the formatter: CLI::App::help would give the help of the
  // command that the last line parsed chose instead of the program's.
  const CLI::App* app = command.empty() ? app_.get() : app_->get_subcommand(std::string(command));
  return app_->get_formatter()->make_help(app, app->get_name(), CLI::AppFormatMode::Normal);
}

int ReportUsageError(std::ostream& err, std::string_view command, std::string_view message) {
  err << kProgram << ": " << command << ": " << message << "; try '" << kProgram << " --help'\n";
  return kExitUsage;
}

CLI::Option* AddRepeatedOption(CLI::App& app, const std::string& name,
                               std::vector<std::string>& values, const std::string& value_name,
                               const std::string& description) {
  return app.add_option(name, values, description)->type_name(value_name)->allow_extra_args(false);
}

}  // namespace zarnel
