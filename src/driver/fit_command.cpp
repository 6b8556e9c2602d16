/*
 * Runs `zarnel fit`. It estimates a TOML model's intakes marked "fit", and optionally one acute
 * intake's time, from a measurements CSV. It prints the estimates, the chi-square test and each
 * measurement's residual, and writes any of a JSON file, a curve CSV, a chart image and the fitted
 * model. FitOptionsOf resolves the paths and checks the chart's extension. RunFit reads and fits,
 * builds every output's content, prints the report, and only then writes the files in a fixed
 * order. Report, CurveCsv and FitFigure rely on the ModelFit's observations and predictions being
 * indexed like the measurements.
 */
#include "driver/fit_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

#include "driver/command_line.h"
#include "fit/model_fit.h"
#include "model/toml_model.h"
#include "model/toml_model_writer.h"
#include "plot/image/chart_image.h"
#include "plot/measurement_chart.h"
#include "text/atomic_file.h"
#include "text/csv.h"
#include "text/file_identity.h"
#include "text/whole_file.h"
#include "zarnel/fit_json.h"

namespace zarnel {

namespace {

// A number for people: `digits` significant digits.
std::string Short(double x, int digits = 4) {
  char text[64];
  // %.*g switches to exponent form for large or tiny values: with 4 digits, 0.000123456 prints
  // "0.0001235" and 1234567 prints "1.235e+06".
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

// A normalised residual for people: two decimals, never "-0.00".
std::string Residual(double z) {
  char text[64];
  // Any value with |z| below 0.005 would print as "0.00" or "-0.00", so it is set to 0 first;
  // -0.004 therefore prints "0.00".
  std::snprintf(text, sizeof text, "%.2f", std::fabs(z) < 0.005 ? 0.0 : z);
  return text;
}

// A text padded with blanks to `width` columns (left-aligned or right-aligned).
std::string Pad(const std::string& text, std::size_t width, bool right = false) {
  // A text wider than `width` is returned whole, which shifts the rest of its row.
  if (text.size() >= width) return text;
  const std::string blanks(width - text.size(), ' ');
  return right ? blanks + text : text + blanks;
}

std::string IntakeName(const ChainModel& model, std::size_t j) {
  return "intake[" + std::to_string(j) + "] " + model.nuclides[model.intakes[j].nuclide].name;
}

std::string Kind(const ChainModel& model, const ModelFit& fit, std::size_t j) {
  const ChainIntake& intake = model.intakes[j];
  if (intake.kind == IntakeKind::Constant) {
    return "constant " + Short(intake.from_d, 6) + " to " + Short(intake.to_d, 6) + " d";
  }
  // `fit.timed` holds the index of the intake whose time is estimated, if there is one.
  if (fit.timed == j) return "acute, time estimated";
  return "acute at " + Short(intake.at_d, 6) + " d";
}

// The measured quantities in the order the data first name them.
std::vector<std::string> Quantities(const std::vector<Measurement>& data) {
  std::vector<std::string> quantities;
  for (const Measurement& m : data) {
    if (std::find(quantities.begin(), quantities.end(), m.quantity) == quantities.end())
      quantities.push_back(m.quantity);
  }
  return quantities;
}

// The index of the detected value with the largest |z|, if any.
std::optional<std::size_t> LargestResidual(const ModelFit& fit) {
  std::optional<std::size_t> largest;
  // Starting below 0 lets a first detected value with z = 0 still be chosen. Values below the
  // limit are skipped, so when every value is below the limit there is no result.
  double worst = -1;
  for (std::size_t i = 0; i < fit.observations.size(); ++i) {
    if (fit.observations[i].below_limit) continue;
    const double z = std::fabs(NormalisedResidual(fit.observations[i], fit.predictions[i]));
    if (z > worst) worst = z, largest = i;
  }
  return largest;
}

std::string Verdict(const ModelFit& fit) {
  const std::optional<bool> accepted = fit.Accepted();
  // Accepted gives nothing when the fit could not be tested.
  if (!accepted) return "not tested";
  return *accepted ? "accepted" : "rejected";
}

void Report(const ChainModel& model, const std::vector<Measurement>& data, const ModelFit& fit,
            const FitOptions& options, std::ostream& out) {
  std::size_t below = 0;
  for (const Measurement& m : data) below += m.below_limit ? 1 : 0;
  out << "Fit of " << options.model_path << " to " << options.data_path << ": " << data.size()
      << (data.size() == 1 ? " measurement" : " measurements");
  if (below > 0) out << " (" << below << " below the detection limit)";
  out << "\n\n";

  // The estimates.
  std::vector<std::vector<std::string>> rows = {
      {"Unknown intake", "Kind", "Estimate", "95 % range (profile likelihood)"}};
  for (const FittedIntake& f : fit.intakes) {
    const std::string unit = IntakeUnit(model.intakes[f.intake]);
    rows.push_back({IntakeName(model, f.intake), Kind(model, fit, f.intake),
                    Short(f.estimate) + " " + unit,
                    Short(f.range.low) + " to " + Short(f.range.high) + " " + unit});
  }
  // Each column is as wide as its widest cell, header included.
  std::vector<std::size_t> widths(4, 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < 4; ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (const auto& row : rows) {
    std::string line;
    // The first three columns get two blanks of gap; the last is not padded, so lines carry no
    // trailing blanks.
    for (std::size_t c = 0; c < 4; ++c) line += c + 1 < 4 ? Pad(row[c], widths[c] + 2) : row[c];
    out << line << '\n';
  }
  if (fit.timed) {
    const ChainIntake& intake = model.intakes[*fit.timed];
    out << "Time of " << IntakeName(model, *fit.timed) << ": " << Short(fit.time_d, 6)
        << " d, 95 % range " << Short(fit.time_range.low, 6) << " to "
        << Short(fit.time_range.high, 6) << " d (window " << Short(intake.earliest_d, 6) << " to "
        << Short(intake.latest_d, 6) << " d)\n";
  }
  out << '\n';

  // The test of the fit.
  out << "chi2 = " << Short(fit.test.chi2) << ", " << fit.test.dof
      << (fit.test.dof == 1 ? " degree" : " degrees") << " of freedom";
  // The test compares against kAcceptedP, which the printed text gives as 0.05.
  if (fit.test.p_value) {
    const bool accepted = *fit.test.p_value >= kAcceptedP;
    out << ", p = " << Short(*fit.test.p_value) << (accepted ? " >= 0.05: " : " < 0.05: ")
        << Verdict(fit) << '\n';
    if (!accepted) {
      out << "The model does not describe these data. Check the data (units, times, quantities,\n"
             "the value marked below), the intake time (or give at_d a window to estimate it),\n"
             "and the model (intake route, absorption type, particle size, systemic model).\n";
    }
  } else {
    // Without a p-value, the count of detected values beside the count of fitted parameters shows
    // why no test was made.
    std::size_t detected = data.size() - below;
    out << ": " << Verdict(fit) << " (" << detected << " detected "
        << (detected == 1 ? "value" : "values") << " for " << fit.fitted_parameters << " fitted "
        << (fit.fitted_parameters == 1 ? "parameter" : "parameters") << ")\n";
  }
  out << '\n';

  // The measurements.
  const std::optional<std::size_t> largest = LargestResidual(fit);
  rows = {{"line", "time_d", "quantity", "value", "SF", "prediction", "z"}};
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Measurement& m = data[i];
    const Observation& o = fit.observations[i];
    // The SF column is exp(log_sf); a value below the limit is shown with "<" before it and "-" in
    // place of z.
    rows.push_back({std::to_string(m.line), Short(m.time_d, 6), m.quantity,
                    (m.below_limit ? "<" : "") + Short(m.value), Short(std::exp(o.log_sf)),
                    Short(fit.predictions[i]),
                    m.below_limit ? "-" : Residual(NormalisedResidual(o, fit.predictions[i]))});
  }
  widths.assign(7, 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < 7; ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t c = 0; c < 7; ++c) {
      // Only the quantity column (index 2) is left-aligned; numbers are right-aligned, with two
      // blanks between columns.
      line += (c ? "  " : "") + Pad(rows[r][c], widths[c], c != 2);
    }
    // Row 0 is the header, so row r holds measurement r - 1.
    if (r > 0 && largest == r - 1) line += "  <- largest |z|";
    out << line << '\n';
  }
}

// Rows of the fitted curves at `times` and, one row each, the measurements
// with the curves at their times; ascending in time.
std::string CurveCsv(const std::vector<std::string>& quantities, const std::vector<double>& times,
                     const std::vector<std::vector<double>>& curves,
                     const std::vector<Measurement>& data, const ModelFit& fit) {
  // The columns are time_d, then one per quantity for the curves, then nine measurement columns.
  std::vector<std::string> fields = {"time_d"};
  for (const std::string& q : quantities) fields.push_back(CsvField(q));
  for (const char* name : {"line", "quantity", "value", "below_limit", "sf", "prediction",
                           "band_low", "band_high", "z"})
    fields.push_back(name);
  std::string text = CsvRecord(fields);
  // A stable sort by time keeps file order among measurements taken at the same time.
  std::vector<std::size_t> order(data.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return data[a].time_d < data[b].time_d; });
  std::size_t next = 0;
  for (std::size_t k = 0; k < times.size(); ++k) {
    auto curve_fields = [&] {
      std::vector<std::string> f = {CsvNumber(times[k])};
      for (const std::vector<double>& curve : curves) f.push_back(CsvNumber(curve[k]));
      return f;
    };
    // The measurements at this time (every measurement time is one of `times`).
    while (next < order.size() && data[order[next]].time_d == times[k]) {
      const std::size_t i = order[next++];
      const Measurement& m = data[i];
      const Observation& o = fit.observations[i];
      const double p = fit.predictions[i];
      const double sf = std::exp(o.log_sf);
      fields = curve_fields();
      fields.push_back(std::to_string(m.line));
      fields.push_back(CsvField(m.quantity));
      fields.push_back(CsvNumber(m.value));
      fields.push_back(m.below_limit ? "true" : "false");
      fields.push_back(CsvNumber(sf));
      fields.push_back(CsvNumber(p));
      // The band is the prediction divided and multiplied by SF squared: with p = 100 and sf = 2
      // it runs from 25 to 400.
      fields.push_back(CsvNumber(p / (sf * sf)));
      fields.push_back(CsvNumber(p * sf * sf));
      fields.push_back(m.below_limit ? "" : CsvNumber(NormalisedResidual(o, p)));
      text += CsvRecord(fields);
    }
    // After the measurements at this time comes a curve-only row, padded with nine empty fields so
    // every record has the same number of fields.
    fields = curve_fields();
    fields.resize(fields.size() + 9);
    text += CsvRecord(fields);
  }
  return text;
}

ChartFigure FitFigure(const ChainModel& model, const std::vector<std::string>& quantities,
                      const std::vector<double>& times,
                      const std::vector<std::vector<double>>& curves,
                      const std::vector<Measurement>& data, const ModelFit& fit,
                      const FitOptions& options) {
  std::vector<MeasuredQuantity> measured;
  for (std::size_t q = 0; q < quantities.size(); ++q) {
    MeasuredQuantity m;
    m.name = quantities[q];
    m.curve_t = times;
    m.curve_y = curves[q];
    // Each quantity's points keep file order and use the same SF-squared band as the CSV.
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (data[i].quantity != quantities[q]) continue;
      const double sf = std::exp(fit.observations[i].log_sf);
      const double p = fit.predictions[i];
      m.points.push_back(
          {data[i].time_d, data[i].value, p / (sf * sf), p * sf * sf, data[i].below_limit});
    }
    measured.push_back(std::move(m));
  }
  // A model without a title is named by its path.
  std::string title = model.title.empty() ? options.model_path : model.title;
  title += ": fit " + Verdict(fit);
  if (fit.test.p_value) title += " (p = " + Short(*fit.test.p_value, 2) + ")";
  return MeasurementFigure(title, "Measured quantity (Bq)", measured);
}

std::vector<std::string> FittedModelComments(const ChainModel& model, const ModelFit& fit,
                                             const FittedModel& fitted, const FitOptions& options) {
  std::vector<std::string> comments = {"Fitted by zarnel fit: " + options.model_path + " to " +
                                       options.data_path + "; the estimates replace \"fit\":"};
  for (const FittedIntake& f : fit.intakes) {
    const std::string unit = IntakeUnit(model.intakes[f.intake]);
    comments.push_back("  " + IntakeName(model, f.intake) + ": " + CsvNumber(f.estimate) + " " +
                       unit + " (95 % range " + CsvNumber(f.range.low) + " to " +
                       CsvNumber(f.range.high) + " " + unit + ")");
  }
  if (fit.timed) {
    comments.push_back("  time of " + IntakeName(model, *fit.timed) + ": " + CsvNumber(fit.time_d) +
                       " d (95 % range " + CsvNumber(fit.time_range.low) + " to " +
                       CsvNumber(fit.time_range.high) + " d)");
  }
  // The shift note appears only when the estimated intake moved the times, that is when shift_d is
  // above 0.
  if (fitted.shift_d > 0) {
    comments.push_back("Times here count from the estimated intake: every time of the data and");
    comments.push_back("the model is " + CsvNumber(fitted.shift_d) + " d later here.");
  }
  comments.push_back("The fit: chi2 = " + CsvNumber(fit.test.chi2) + ", " +
                     std::to_string(fit.test.dof) + " degrees of freedom, " + Verdict(fit) + ".");
  return comments;
}

}  // namespace

std::variant<FitOptions, std::string> FitOptionsOf(const FitArguments& line) {
  FitOptions options;
  options.model_path = OutputPath(line.directory, line.model);
  options.data_path = OutputPath(line.directory, line.data);
  auto path = [&](const std::string& file) {
    return file.empty() ? std::string() : OutputPath(line.directory, file);
  };
  options.json_path = path(line.json);
  options.csv_path = path(line.csv);
  options.chart_path = path(line.chart);
  options.fitted_model_path = path(line.fitted_model);
  // A chart whose extension gives no image format is a usage error before any file is read.
  if (!line.chart.empty() && !ChartImageFormatOf(line.chart)) {
    return "--plot " + line.chart + ": the chart goes to a .png or .svg file";
  }
  return options;
}

void AddFitCommand(CommandLine& command_line) {
  auto arguments = std::make_shared<FitArguments>();
  command_line.AddCommand(
      "fit", "estimate a TOML model's unknown intakes from measurements",
      [arguments](CLI::App& command) {
        command.add_option("MODEL.toml", arguments->model, "the model, relative to DIR")
            ->required();
        command.add_option("DATA.csv", arguments->data, "the measurements, relative to DIR")
            ->required();
        command.add_option("--json", arguments->json, "the results as JSON, at full precision")
            ->type_name("FILE");
        command
            .add_option("-o", arguments->csv, "the fitted curves with the data beside them (CSV)")
            ->type_name("FIT.csv");
        command
            .add_option("--plot", arguments->chart, "the measurements against the fitted curves")
            ->type_name("CHART.png|CHART.svg");
        command
            .add_option("--fitted-model", arguments->fitted_model,
                        "the model with the estimates in place of \"fit\"")
            ->type_name("FILE.toml");
        command.footer(
            "An [[intake]] with amount = \"fit\" (acute) or rate_per_d = \"fit\" (constant) is\n"
            "estimated; one acute intake may give at_d = { from_d = ..., to_d = ... } to have\n"
            "its time estimated too. DATA.csv has the columns time_d, quantity, value (<X below\n"
            "the detection limit X), sf and optionally counting_sd. Status 0: the fit is\n"
            "accepted (p >= 0.05); 3: rejected (the results are written but suspect).");
      },
      [arguments](const CommonOptions& common, std::ostream& out, std::ostream& err) {
        arguments->directory = common.directory;
        auto options = FitOptionsOf(*arguments);
        if (auto* message = std::get_if<std::string>(&options)) {
          return ReportUsageError(err, "fit", *message);
        }
        return RunFit(std::get<FitOptions>(options), out, err);
      });
}

int RunFit(const FitOptions& options, std::ostream& out, std::ostream& err) {
  // These equal kExitOk, kExitInput and kExitIncomplete in commands.h.
  constexpr int kWritten = 0;
  constexpr int kProblem = 2;
  constexpr int kSuspect = 3;
  auto fail = [&](const Error& error) {
    err << "zarnel: " << error.Text() << '\n';
    return kProblem;
  };

  // No output goes over an input, by any name.
  if (Status apart = CheckNoneIsAnInput(
          {options.json_path, options.csv_path, options.chart_path, options.fitted_model_path},
          {options.model_path, options.data_path});
      !apart) {
    return fail(apart.error());
  }
  Result<std::string> model_text = ReadWholeFile(options.model_path);
  if (!model_text) return fail(model_text.error());
  // Allowed lets "fit" stand in place of an intake's amount or rate.
  Result<TomlModel> read = ParseTomlModel(*model_text, options.model_path, ModelUnknowns::Allowed);
  if (!read) return fail(read.error());
  for (const Error& warning : read->warnings) err << "zarnel: warning: " << warning.Text() << '\n';
  const ChainModel& model = read->model;

  Result<std::string> data_text = ReadWholeFile(options.data_path);
  if (!data_text) return fail(data_text.error());
  Result<std::vector<Measurement>> data = ReadMeasurements(*data_text, options.data_path);
  if (!data) return fail(data.error());

  Result<ModelFit> fit = FitModel(model, *data, options.model_path, options.data_path);
  if (!fit) return fail(fit.error());

  // Everything to write is made before anything is written.
  const std::vector<std::string> quantities = Quantities(*data);
  std::vector<double> times;
  std::vector<std::vector<double>> curves;
  // Curves are solved only when a CSV or a chart is asked for; otherwise `times` and `curves` stay
  // empty, and the CSV text built for the write below holds only its header and is dropped.
  if (!options.csv_path.empty() || !options.chart_path.empty()) {
    times = CurveTimes(model, *fit, *data);
    Result<std::vector<std::vector<double>>> got = FittedCurves(model, *fit, quantities, times);
    if (!got) {
      return fail(InputProblem(options.model_path, 0,
                               "cannot solve the fitted model: " + got.error().message));
    }
    curves = std::move(*got);
  }
  std::string fitted_text;
  if (!options.fitted_model_path.empty()) {
    // The fitted model is built and read back before anything is written, so a text the reader
    // refuses stops the run with no file created.
    const FittedModel fitted = WithEstimates(model, *fit);
    fitted_text = TomlModelText(fitted.model, FittedModelComments(model, *fit, fitted, options));
    Result<TomlModel> check = ParseTomlModel(fitted_text, options.fitted_model_path);
    if (!check) {
      return fail(InputProblem(options.fitted_model_path, 0,
                               "the fitted model would not read back: " + check.error().Text()));
    }
  }

  // The report is printed before any write, so it appears even when a write fails.
  Report(model, *data, *fit, options, out);

  // An empty path means the output was not asked for and counts as done.
  auto write = [&](const std::string& path, const std::string& bytes) {
    if (path.empty()) return true;
    if (Status written = WriteFileAtomically(path, bytes); !written) {
      err << "zarnel: " << written.error().Text() << '\n';
      return false;
    }
    out << "zarnel: wrote " << path << '\n';
    return true;
  };
  // Files are written as JSON, CSV, chart, fitted model; the first failure returns 2 and leaves
  // earlier files in place.
  if (!write(options.json_path, FitJsonText(model, *data, *fit))) return kProblem;
  if (!write(options.csv_path, CurveCsv(quantities, times, curves, *data, *fit))) return kProblem;
  if (!options.chart_path.empty()) {
    const ChartFigure figure = FitFigure(model, quantities, times, curves, *data, *fit, options);
    if (Status written = SaveChartImage(figure, ChartTheme::Dark, options.chart_path); !written) {
      err << "zarnel: " << written.error().Text() << '\n';
      return kProblem;
    }
    out << "zarnel: wrote " << options.chart_path << '\n';
  }
  if (!write(options.fitted_model_path, fitted_text)) return kProblem;

  const std::optional<bool> accepted = fit->Accepted();
  // Only a tested and rejected fit gives this status 3; an untested fit passes on to the warning
  // check.
  if (accepted && !*accepted) {
    err << "zarnel: the fit is rejected (p = " << Short(*fit->test.p_value)
        << " < 0.05); the results are written but suspect\n";
    return kSuspect;
  }
  // Warnings from reading the model also make the results suspect.
  if (!read->warnings.empty()) return kSuspect;
  return kWritten;
}

}  // namespace zarnel
