// zarnel: the command line. Everything else is in the libraries.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "driver/check_command.h"
#include "driver/commands.h"
#include "driver/convert_command.h"
#include "driver/graph_command.h"
#include "driver/plot_command.h"
#include "driver/solve_command.h"
#include "driver/standard_output.h"
#include "driver/terminal/interactive.h"
#include "driver/version.h"

namespace {

using zarnel::CommandLine;

// The command's work; its exit status.
int RunCommand(const CommandLine& line) {
  switch (line.command) {
    case CommandLine::Command::Help:
      std::cout << zarnel::UsageText();
      return zarnel::kExitOk;
    case CommandLine::Command::Version:
      std::cout << "zarnel " << zarnel::ProgramVersion() << "\n";
      return zarnel::kExitOk;
    case CommandLine::Command::Run:
      return zarnel::RunHeadless(line, std::cout, std::cerr);
    case CommandLine::Command::List:
      return zarnel::ListModels(line, std::cout, std::cerr);
    case CommandLine::Command::Plot:
      return zarnel::PlotCommand(
          {line.directory, line.model, line.groups, line.output,
           line.theme == "light" ? zarnel::ChartTheme::Light : zarnel::ChartTheme::Dark},
          std::cout, std::cerr);
    case CommandLine::Command::Check:
      return zarnel::CheckModel({line.directory, line.model, line.tolerance_percent}, std::cout,
                                std::cerr);
    case CommandLine::Command::Graph:
      return zarnel::GraphCommand({line.directory, line.model, line.output}, std::cout, std::cerr);
    case CommandLine::Command::Convert:
      return zarnel::RunConvert({zarnel::OutputPath(line.directory, line.model),
                                 zarnel::OutputPath(line.directory, line.output)},
                                std::cout, std::cerr);
    case CommandLine::Command::Solve: {
      auto options = zarnel::SolveOptionsOf(line);
      if (auto* message = std::get_if<std::string>(&options)) {
        std::cerr << "zarnel: " << *message << "\n" << zarnel::UsageText();
        return zarnel::kExitUsage;
      }
      return zarnel::RunSolve(std::get<zarnel::SolveOptions>(options), std::cout, std::cerr);
    }
    case CommandLine::Command::Interactive:
      break;
  }
  return zarnel::RunInteractive(line, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = zarnel::ParseCommandLine(args);
  if (auto* message = std::get_if<std::string>(&parsed)) {
    std::cerr << "zarnel: " << *message << "\n" << zarnel::UsageText();
    return zarnel::kExitUsage;
  }
  // A reader that stops early (zarnel run ... | head) must not end the run
  // half way: console lines to a closed pipe are dropped instead, and the
  // command says at its end that its output did not all go out.
  std::signal(SIGPIPE, SIG_IGN);
  zarnel::StandardOutput output(std::cout, STDOUT_FILENO);
  return output.Finish(RunCommand(std::get<CommandLine>(parsed)), std::cerr);
}
