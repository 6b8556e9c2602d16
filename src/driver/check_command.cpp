/*
 * Implements `zarnel check`. It runs the model once through RunModel, whose result carries both
 * the stepping rows and the exact rows. It then prints the model's warnings and each quantity's
 * worst relative error. If anything is off, SuggestSchedule searches for a finer timin.dat:
 * Refined halves the sizes, StepsToReach tests whether the last report time is reached within
 * kMaxSteps, CollectRows reruns the stepping solver, and CompareWithExact judges that rerun
 * against the first exact run. The exit status is kExitOk only with no warnings, no quantity
 * outside the tolerance and a complete run.
 */
#include "driver/check_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

#include "driver/accuracy.h"
#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/model_reading.h"
#include "driver/run_listeners.h"
#include "driver/run_model.h"
#include "model/model_warnings.h"
#include "model/time_files.h"
#include "solver/kinetics_run.h"
#include "text/cp437.h"
#include "text/csv.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// The schedule search refines the step sizes of timin.dat by halves, at
// most this many times.
constexpr int kMaxRefinements = 20;

// Steps that the schedule takes to reach `t_end` days; more than kMaxSteps
// when it does not within the step limit.
long long StepsToReach(const Model& model, double t_end) {
  double t = 0;
  long long n = 0;
  while (n < kMaxSteps) {
    // Steps of one size, up to its bound (the last size to the limit).
    const int k = [&] {
      for (int i = 1; i <= kStepBounds; ++i) {
        if (n + 1 <= model.StepBound[i]) return i;
      }
      return kStepSizes;
    }();
    const long long last = k <= kStepBounds ? model.StepBound[k] : kMaxSteps;
    const double size = model.StepSize[k];
    const long long steps = last - n;
    // Example: a first size of 0.1 bounded at step 10, then a size of 1, with t_end 2.5. The first
    // segment ends at t = 1.0, which is short of 2.5. In the next segment n = 10 and ceil(1.5 / 1)
    // = 2, so the result is 12.
    if (t + static_cast<double>(steps) * size >= t_end) {
      return n + static_cast<long long>(std::ceil((t_end - t) / size));
    }
    t += static_cast<double>(steps) * size;
    n = last;
  }
  return kMaxSteps + 1LL;
}

// The schedule with every step size halved `times` times and the bounds
// doubled as often, so that each size covers the same span of time; nothing
// when a bound would leave the 32-bit range.
std::optional<Model> Refined(const Model& model, int times) {
  Model refined = model;
  // ldexp gives 2^times. With times 3 the factor is 8: a size of 0.5 becomes 0.0625 and a bound of
  // 100 becomes 800, still covering 50 days.
  const double factor = std::ldexp(1.0, times);
  for (int i = 1; i <= kStepSizes; ++i) refined.StepSize[i] = model.StepSize[i] / factor;
  for (int i = 1; i <= kStepBounds; ++i) {
    const double bound = static_cast<double>(model.StepBound[i]) * factor;
    // The negated comparison also refuses NaN. INT_MAX itself counts as out of range.
    if (!(bound < static_cast<double>(std::numeric_limits<int>::max()))) return std::nullopt;
    refined.StepBound[i] = static_cast<int>(bound);
  }
  return refined;
}

double WorstError(const std::vector<QuantityError>& errors) {
  double worst = 0;
  // An uncompared quantity keeps relative 0, so it never raises the worst error.
  for (const QuantityError& e : errors) worst = std::max(worst, std::fabs(e.relative));
  return worst;
}

std::string Schedule(const Model& model) {
  std::string sizes;
  std::string bounds;
  for (int i = 1; i <= kStepSizes; ++i) {
    sizes += (i > 1 ? ", " : "") + CsvNumber(model.StepSize[i]);
  }
  for (int i = 1; i <= kStepBounds; ++i) {
    bounds += (i > 1 ? ", " : "") + std::to_string(model.StepBound[i]);
  }
  // Sizes go on the first line and bounds on the second, each separated by ", ".
  return sizes + "\n" + bounds + "\n";
}

std::string Padded(std::string text, std::size_t width) {
  // Longer text is not cut, so a long value shifts the rest of its row.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

namespace {

// The model's size and what a careful reader would question in it; true
// when there is nothing to question.
bool ShowModel(const std::string& name, const Model& model, std::ostream& out) {
  out << "Model " << Cp437ToUtf8(name) << ": " << model.Ncomp << " compartments, " << model.Nsource
      << " groups, " << model.Ntimes << " report times\n";
  std::vector<std::string> warnings = ModelWarnings(model);
  // The report-time cut is added here on top of ModelWarnings, so it also makes the result false.
  if (model.times_cut) {
    warnings.push_back("writim.dat holds more than " + std::to_string(kMaxTimes) +
                       " report times; a run reports the first " + std::to_string(kMaxTimes));
  }
  if (warnings.empty()) return true;
  out << "\nWarnings:\n";
  for (const std::string& warning : warnings) out << "  " << Cp437ToUtf8(warning) << '\n';
  return false;
}

// The table of each quantity's worst error; the number of quantities off by
// more than `tolerance` (a fraction).
int ShowErrors(const std::vector<QuantityError>& errors, double tolerance, std::ostream& out) {
  out << "\nThe stepping solution of timin.dat against the exact solution, at the report "
         "times\n(relative error of every value of at least "
      << CsvNumber(kSmallestCompared) << "):\n";
  out << "  " << Padded("quantity", 16) << Padded("worst error", 14) << Padded("at (d)", 12)
      << Padded("stepping", 24) << "exact\n";
  int off = 0;
  for (const QuantityError& e : errors) {
    // An uncompared quantity has relative 0 and is never counted as off.
    if (std::fabs(e.relative) > tolerance) ++off;
    const bool compared = e.compared;
    out << "  " << Padded(Cp437ToUtf8(e.quantity), 16)
        << Padded(compared ? PercentText(e.relative) : "-", 14)
        << Padded(compared ? CsvNumber(e.time_d) : "-", 12)
        << Padded(compared ? CsvNumber(e.stepping) : "-", 24)
        << (compared ? CsvNumber(e.exact) : "-") << '\n';
  }
  return off;
}

// A schedule that meets the tolerance: the sizes of timin.dat refined by
// halves until the stepping agrees, as long as the last report time is
// reached within the step limit.
void SuggestSchedule(const std::string& name, const Model& model, const CollectedRun& exact,
                     double tolerance_percent, std::ostream& out) {
  const double tolerance = tolerance_percent / 100;
  // std::max keeps the index at 1 or more, so a model with no report times still reads
  // TimeGrid[1].
  const double t_end = model.TimeGrid[std::max(model.Ntimes, 1)];
  for (int times = 1; times <= kMaxRefinements; ++times) {
    std::optional<Model> refined = Refined(model, times);
    // Each later refinement only makes the bounds larger, so once one overflows, all the rest
    // would too.
    if (!refined) break;
    const long long steps = StepsToReach(*refined, t_end);
    // Further halvings need more steps still, so the search ends here rather than trying the next
    // refinement.
    if (steps > kMaxSteps) break;
    const Result<CollectedRun> run = CollectRows(*refined, /*exact=*/false);
    // A failed or incomplete rerun moves on to the next refinement instead of ending the search.
    if (!run || run->summary.Incomplete()) continue;
    const double worst = WorstError(CompareWithExact(*run, exact));
    if (worst <= tolerance) {
      out << "\nThis timin.dat meets " << CsvNumber(tolerance_percent)
          << " % at every report time (worst " << PercentText(worst).substr(1) << ", " << steps
          << " steps to " << CsvNumber(t_end) << " d):\n"
          << Schedule(*refined);
      return;
    }
  }
  out << "\nNo refinement of timin.dat meets " << CsvNumber(tolerance_percent)
      << " % within the step limit of " << kMaxSteps << " steps: 'zarnel run --exact "
      << Cp437ToUtf8(name) << "' gives the exact numbers.\n";
}

}  // namespace

int CheckModel(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  if (!DirectoryUsable(options.directory, err)) return kExitInput;
  // This repeats the validator's test for callers that do not go through the command line. The
  // negated form also refuses NaN.
  if (!(options.tolerance_percent > 0) || !std::isfinite(options.tolerance_percent)) {
    err << "zarnel: check: the tolerance must be a positive percentage\n";
    return kExitUsage;
  }
  FileSystem fs(options.directory);
  const std::string name = ListedName(fs, options.model);
  // An empty name means the model is not in the listing.
  if (name.empty()) {
    err << "zarnel: " << NotListedMessage(options.model, options.directory) << '\n';
    return kExitInput;
  }
  RunOptions run_options;
  run_options.result_files = false;
  run_options.self_check = true;
  const RunResult run = RunModel(fs, name, run_options);
  if (run.outcome != RunOutcome::Completed) {
    err << "zarnel: " << ErrorTextOnDisk(fs, options.directory, run.error.value_or(Error{}))
        << '\n';
    return kExitInput;
  }
  const Model& model = *run.model;
  bool clean = ShowModel(name, model, out);
  // Without exact rows there is nothing to compare against, and this counts as an input failure.
  if (!run.exact_rows) {
    err << "zarnel: " << Cp437ToUtf8(run.exact_error.value_or(Error{}).Text()) << '\n';
    return kExitInput;
  }
  const std::vector<QuantityError> errors = CompareWithExact(run.rows, *run.exact_rows);
  const int off = ShowErrors(errors, options.tolerance_percent / 100, out);
  if (run.summary.Incomplete()) {
    clean = false;
    out << "\nThe stepping run is incomplete: " << IncompleteReason(run.summary) << ".\n";
  }
  if (off == 0 && !run.summary.Incomplete()) {
    out << "\nEvery quantity is within " << CsvNumber(options.tolerance_percent)
        << " % of the exact solution.\n";
    // Every quantity is within the tolerance but a warning was shown, so the status is
    // kExitIncomplete, as the footer states.
    return clean ? kExitOk : kExitIncomplete;
  }
  if (off > 0) {
    out << '\n'
        << off << " of " << errors.size() << " quantities are off by more than "
        << CsvNumber(options.tolerance_percent) << " %.\n";
  }
  // The search also runs when the only problem is an incomplete stepping run.
  SuggestSchedule(name, model, *run.exact_rows, options.tolerance_percent, out);
  return kExitIncomplete;
}

void AddCheckCommand(CommandLine& command_line) {
  // The shared pointer lets both lambdas use one CheckOptions: the parser fills it in, and the
  // runner reads it.
  auto options = std::make_shared<CheckOptions>();
  command_line.AddCommand(
      "check", "the model's warnings, its stepping error, and a timin.dat that meets PCT %",
      [options](CLI::App& command) {
        command
            .add_option("MODEL", options->model, "the model, as 'zarnel list' names it (any case)")
            ->required();
        // A percentage is a finite number above 0, written whole ("1", "0.5", "2e-1").
        const CLI::Validator positive_percent(
            [](const std::string& text) -> std::string {
              char* end = nullptr;
              const double value = std::strtod(text.c_str(), &end);
              // strtod must use the whole text, so "1%" is refused. "inf" fails isfinite, and "0"
              // fails value > 0.
              if (end == text.c_str() || *end != '\0' || !(value > 0) || !std::isfinite(value)) {
                return "needs a positive percentage, not '" + text + "'";
              }
              return {};
            },
            "");
        command
            .add_option("--tolerance", options->tolerance_percent,
                        "the largest relative error accepted, in % (default 1)")
            ->type_name("PCT")
            ->check(positive_percent);
        command.footer(
            "Status 0: no warnings and every quantity within PCT %; 3: a warning, or a quantity\n"
            "further off; 2: the model or the time files cannot be read.");
      },
      [options](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        // The directory comes from the common options, so it is copied in only when the command
        // runs.
        options->directory = common.directory;
        return CheckModel(*options, out, err);
      });
}

}  // namespace zarnel
