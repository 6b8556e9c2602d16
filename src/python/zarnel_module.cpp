// The Python module `zarnel`: models read from TOML files or legacy working
// directories, their rates and intakes read and changed in place, and
// solved exactly into numpy arrays; a thin user of the library's public
// face (zarnel/zarnel.h), as the command line is.
//
//   import zarnel
//   model = zarnel.Model.from_toml("examples/models/sr90_y90_ingestion.toml")
//   model.transfer("Sr-90", "Blood", "Urine").rate_per_d *= 2
//   result = model.solve([1, 10, 100])
//   result["Sr-90:body"]                # a numpy array, a row per time
//
// Refused input raises zarnel.InputError (a ValueError) with the text that
// `zarnel` prints after "zarnel: ". Solving releases the GIL: threads that
// solve run side by side.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zarnel/zarnel.h"

namespace py = pybind11;

namespace zarnel {

namespace {

// A refused input, raised in Python as zarnel.InputError (a ValueError).
class InputFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could not be written or read back whole, raised in Python as
// zarnel.OutputError (an OSError).
class OutputFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises `error` in Python with the text of the command line's message.
[[noreturn]] void Raise(const Error& error) {
  // An error of the Output kind becomes OutputFailure (OSError in Python); every other kind
  // becomes InputFailure (ValueError).
  if (error.kind == ErrorKind::Output) throw OutputFailure(error.Text());
  throw InputFailure(error.Text());
}

// The shortest text that reads back to `x` ("0.1", "1e-05").
std::string NumberText(double x) {
  // to_chars with no format gives the shortest text that reads back to the same double. 32 bytes
  // is more than its longest form needs, about 24 characters.
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, x);
  return std::string(text, end.ptr);
}

// A model as Python holds it: the model, the name its messages give it
// (the file it was read from), and the warnings its reading drew.
struct ModelHandle {
  // The model is changed in place by the views' setters.
  ChainModel model;
  // This is the prefix of messages about the model: the path, the given name, or "model.toml" for
  // text.
  std::string source;
  std::vector<std::string> warnings;
  // For a model with unknown intakes ("fit"): why solving or sampling it
  // is refused, as `zarnel solve` says it.
  std::string unknowns_refused;
};
using ModelPtr = std::shared_ptr<ModelHandle>;

// `value` when it is a finite number of 0 or more; else raises InputError
// naming `what` and `unit`.
double NonNegative(double value, const std::string& what, const std::string& unit) {
  // NaN and the infinities fail isfinite; -0.0 passes, since it is not below 0. For example, -1 is
  // refused with "... (per day), not -1".
  if (!std::isfinite(value) || value < 0) {
    throw InputFailure(what + " must be a finite number of 0 or more (" + unit + "), not " +
                       NumberText(value));
  }
  return value;
}

// A nuclide of a model, by its index; reads and writes go to the model.
struct NuclideView {
  // The view holds the model through a shared pointer, so the model lives as long as any view of
  // it. Get looks the nuclide up on every access, so a view sees later changes.
  ModelPtr owner;
  std::size_t index = 0;
  ChainNuclide& Get() const { return owner->model.nuclides[index]; }
};

// A transfer of a nuclide of a model, by its indices.
struct TransferView {
  ModelPtr owner;
  std::size_t nuclide = 0;
  // This is the index of the transfer within its nuclide's transfers, not within the whole model.
  std::size_t index = 0;
  ChainNuclide& Nuclide() const { return owner->model.nuclides[nuclide]; }
  ChainTransfer& Get() const { return Nuclide().transfers[index]; }
  // "Cs-137 transfer Blood -> Cs_A", as messages name it.
  std::string Name() const {
    const ChainNuclide& n = Nuclide();
    // The from and to fields are compartment indices, which are turned back into names here.
    return n.name + " transfer " + n.compartments[Get().from] + " -> " + n.compartments[Get().to];
  }
};

// An intake of a model, by its index.
struct IntakeView {
  ModelPtr owner;
  std::size_t index = 0;
  ChainIntake& Get() const { return owner->model.intakes[index]; }
  // Intakes are numbered from 1 in messages, while the index counts from 0.
  std::string Name() const { return "intake " + std::to_string(index + 1); }
  const ChainNuclide& Nuclide() const { return owner->model.nuclides[Get().nuclide]; }
};

// Both readers share one signature so that ReadToml can take either. ParsePlain parses text;
// LoadPlain reads the file at the path it is given and ignores the name argument.
Result<ChainModel> ParsePlain(const std::string& text, const std::string& file,
                              std::vector<Error>* warnings) {
  return ParseModel(text, file, warnings);
}
Result<ChainModel> LoadPlain(const std::string& path, const std::string&,
                             std::vector<Error>* warnings) {
  return LoadModel(path, warnings);
}

// The model read from the file `path`, or from TOML text; warnings go to
// Python's warnings as well as to the model.
ModelPtr Loaded(Result<ChainModel> model, std::string source, const std::vector<Error>& warnings) {
  // A failed reading is raised before any handle is built.
  if (!model) Raise(model.error());
  auto handle = std::make_shared<ModelHandle>();
  handle->model = std::move(*model);
  handle->source = std::move(source);
  for (const Error& warning : warnings) {
    handle->warnings.push_back(warning.Text());
    // PyErr_WarnEx returns nonzero when a warnings filter turns the warning into an exception, and
    // error_already_set passes that exception on to Python.
    if (PyErr_WarnEx(PyExc_UserWarning, handle->warnings.back().c_str(), 1) != 0) {
      throw py::error_already_set();
    }
  }
  return handle;
}

// The text of the file `path`, or nothing when it cannot be read (errno
// says why).
std::optional<std::string> FileText(const std::string& path) {
  // errno is cleared so that ReadText can tell a system error from a failure that set none.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // bad() catches an error while the file was being read, after it opened.
  if (file.bad()) return std::nullopt;
  return text.str();
}

// The text of the file `path`; raises InputError, as the program words it,
// when it cannot be read.
std::string ReadText(const std::string& path) {
  std::optional<std::string> text = FileText(path);
  if (!text) {
    // For example: "data.csv: cannot be read: No such file or directory".
    throw InputFailure(path + ": cannot be read: " +
                       std::string(errno != 0 ? std::strerror(errno) : "read error"));
  }
  return std::move(*text);
}

// A model read as `zarnel solve` reads it, or else, when only its unknown
// intakes ("fit") stand in the way, as `zarnel fit` reads it; the error of
// the second reading when neither accepts it.
ModelPtr ReadToml(const std::string& text, const std::string& file,
                  Result<ChainModel> (*read_plain)(const std::string&, const std::string&,
                                                   std::vector<Error>*)) {
  std::vector<Error> warnings;
  Result<ChainModel> plain = read_plain(text, file, &warnings);
  // The second reading is tried only for an Input error. Success and every other kind of error go
  // through Loaded, which raises the error.
  if (plain || plain.error().kind != ErrorKind::Input) {
    return Loaded(std::move(plain), file, warnings);
  }
  // When the reader was LoadPlain, text holds the path, so the file is read here. If it cannot be
  // read, the first reading's error is raised.
  std::optional<std::string> source_text = text;
  if (read_plain != ParsePlain) source_text = FileText(file);
  if (!source_text) Raise(plain.error());
  Result<ChainModel> with_unknowns = ParseModelWithUnknowns(*source_text, file, &warnings);
  if (!with_unknowns) Raise(with_unknowns.error());
  ModelPtr handle = Loaded(std::move(with_unknowns), file, warnings);
  // The first refusal is kept so that solve and sample can refuse the model with the same words
  // that `zarnel solve` uses.
  handle->unknowns_refused = plain.error().Text();
  return handle;
}

ModelPtr ModelFromToml(const py::object& source, const std::optional<std::string>& name) {
  if (py::isinstance<py::str>(source)) {
    const std::string text = source.cast<std::string>();
    // A model's text spans lines; a file name does not.
    if (text.find('\n') != std::string::npos) {
      return ReadToml(text, name.value_or("model.toml"), ParsePlain);
    }
  }
  const std::string path = py::module_::import("os").attr("fspath")(source).cast<std::string>();
  ModelPtr handle = ReadToml(path, path, LoadPlain);
  // The name replaces the path only after reading, so messages raised while reading still give the
  // path.
  if (name) handle->source = *name;
  return handle;
}

// Refuses a model with unknown intakes: only zarnel.fit takes it.
void CheckKnown(const ModelHandle& self) {
  // A model with unknown intakes is refused here, before solving or sampling copies it.
  if (!HasUnknownIntakes(self.model)) return;
  // The general text is used when the handle holds no refusal from its reading.
  throw InputFailure(self.unknowns_refused.empty()
                         ? self.source + ": the model has unknown intakes (\"fit\"): " +
                               "zarnel.fit estimates them"
                         : self.unknowns_refused);
}

ModelPtr ModelFromLegacy(const py::object& directory, const std::string& name) {
  const std::string path = py::module_::import("os").attr("fspath")(directory).cast<std::string>();
  // A legacy model is loaded without warnings.
  return Loaded(LoadLegacyModel(path, name), path, {});
}

std::size_t NuclideIndex(const ModelHandle& handle, const std::string& name) {
  const int n = FindNuclide(handle.model, name);
  // A negative index from FindNuclide means that there is no such nuclide, and Python gets a
  // KeyError.
  if (n < 0) throw py::key_error("no nuclide " + name + " in the model");
  return static_cast<std::size_t>(n);
}

// The transfer of `nuclide` from `from` to `to`; KeyError when there is
// none, InputError when there are several (set them one by one).
TransferView FindTransfer(const ModelPtr& self, const std::string& nuclide, const std::string& from,
                          const std::string& to) {
  const std::size_t n = NuclideIndex(*self, nuclide);
  const ChainNuclide& chain = self->model.nuclides[n];
  // These indices are compared as they stand. When no transfer matches, a KeyError follows.
  const int a = chain.Compartment(from);
  const int b = chain.Compartment(to);
  std::vector<std::size_t> found;
  for (std::size_t t = 0; t < chain.transfers.size(); ++t) {
    if (chain.transfers[t].from == a && chain.transfers[t].to == b) found.push_back(t);
  }
  if (found.empty()) {
    throw py::key_error("no transfer of " + nuclide + " from " + from + " to " + to);
  }
  // Parallel transfers between the same two compartments are ambiguous, so the caller must pick
  // one by its index.
  if (found.size() > 1) {
    throw InputFailure(nuclide + " has " + std::to_string(found.size()) + " transfers from " +
                       from + " to " + to + "; change them through nuclide.transfers");
  }
  return TransferView{self, n, found[0]};
}

void SetTimes(ModelHandle& self, const std::vector<double>& times_d) {
  for (std::size_t k = 0; k < times_d.size(); ++k) {
    // Each time must be finite, above 0 and strictly above the one before it. For example, [1, 1]
    // is refused at the second time.
    if (!std::isfinite(times_d[k]) || !(times_d[k] > 0) ||
        (k > 0 && !(times_d[k] > times_d[k - 1]))) {
      throw InputFailure("the output times must be finite, after 0 and increasing");
    }
  }
  if (times_d.empty()) throw InputFailure("the model needs at least one output time");
  // The times are stored only after all of them have passed, so a refused list leaves the model
  // unchanged.
  self.model.times_d = times_d;
}

// A solved table as Python sees it: its column names and its numbers, a row
// per time (row 0 at t = 0).
struct SolvedTable {
  // The values are row-major: the value for row r and column c is at r * columns + c.
  ChainTable table;

  // The numbers as a read-only 2-D numpy array over the table's memory,
  // kept alive by `owner`.
  py::array Values(const py::object& owner) const {
    const auto rows = static_cast<py::ssize_t>(table.Rows());
    const auto columns = static_cast<py::ssize_t>(table.columns.size());
    // With a base object, pybind11 wraps the memory without copying it and keeps the Python Result
    // alive as long as the array is.
    py::array_t<double> values({rows, columns}, table.values.data(), owner);
    // The array is read-only so that Python cannot write into the result's own memory through it.
    values.attr("setflags")(py::arg("write") = false);
    return values;
  }
  // The column `column` as a read-only numpy array over the table's memory.
  py::array Column(const py::object& owner, std::size_t column) const {
    const auto rows = static_cast<py::ssize_t>(table.Rows());
    const auto stride = static_cast<py::ssize_t>(table.columns.size() * sizeof(double));
    // A column is a strided view: with 3 columns the stride is 24 bytes, and column 2 starts at
    // values[2].
    py::array_t<double> values({rows}, {stride}, table.values.data() + column, owner);
    values.attr("setflags")(py::arg("write") = false);
    return values;
  }
  std::size_t ColumnIndex(const std::string& name) const {
    const std::size_t c = table.Column(name);
    // The kNoColumn sentinel becomes a KeyError naming the column.
    if (c == ChainTable::kNoColumn) throw py::key_error("no column " + name + " in the results");
    return c;
  }
};

SolvedTable Solve(const ModelPtr& self, const std::optional<std::vector<double>>& times_d) {
  CheckKnown(*self);
  // The solver works on a copy, so that other threads may change the model
  // while it runs without the GIL.
  const ChainModel model = self->model;
  // The Result is given a value now so that the solve inside the unlocked block only has to assign
  // it.
  Result<ChainTable> table = ChainTable{};
  {
    // Without the GIL, only C++ objects are touched: the model's copy and times_d, which pybind11
    // converted before the call.
    py::gil_scoped_release unlocked;
    table = times_d ? SolveModelAt(model, *times_d) : SolveModel(model);
  }
  if (!table) {
    // The error's message is put after the model's source and "cannot solve the model".
    throw InputFailure(self->source + ": cannot solve the model: " + table.error().message);
  }
  return SolvedTable{std::move(*table)};
}

// Every kind other than Acute is named "constant".
std::string KindName(IntakeKind kind) { return kind == IntakeKind::Acute ? "acute" : "constant"; }

void BindModel(py::module_& m) {
  py::class_<TransferView>(m, "Transfer", "A first-order transfer of a nuclide of a model.")
      .def_property_readonly(
          "nuclide", [](const TransferView& t) { return t.Nuclide().name; }, "The nuclide's name.")
      .def_property_readonly(
          "from_compartment",
          [](const TransferView& t) { return t.Nuclide().compartments[t.Get().from]; },
          "The compartment the transfer leaves.")
      .def_property_readonly(
          "to_compartment",
          [](const TransferView& t) { return t.Nuclide().compartments[t.Get().to]; },
          "The compartment the transfer enters.")
      .def_property(
          "rate_per_d", [](const TransferView& t) { return t.Get().rate_per_d; },
          [](const TransferView& t, double rate) {
            // The rate is checked before it is stored, so a refused rate leaves the model
            // unchanged.
            t.Get().rate_per_d = NonNegative(rate, t.Name() + ": the rate", "per day");
          },
          "The rate (per day, 0 or more); setting it changes the model.")
      .def("__repr__", [](const TransferView& t) {
        // For example: "<zarnel.Transfer Cs-137 transfer Blood -> Cs_A 0.5 per day>".
        return "<zarnel.Transfer " + t.Name() + " " + NumberText(t.Get().rate_per_d) + " per day>";
      });

  py::class_<NuclideView>(m, "Nuclide", "A nuclide of a model: its compartments and transfers.")
      .def_property_readonly(
          "name", [](const NuclideView& n) { return n.Get().name; }, "The nuclide's name.")
      .def_property_readonly(
          "half_life_d", [](const NuclideView& n) { return n.Get().half_life_d; },
          "The half-life (days); 0 for a stable nuclide.")
      .def_property_readonly(
          "decay_constant_per_d", [](const NuclideView& n) { return n.Get().DecayConstant(); },
          "The decay constant (per day) the solver uses.")
      .def_property_readonly(
          "compartments", [](const NuclideView& n) { return n.Get().compartments; },
          "The compartments' names, in file order.")
      .def_property_readonly(
          "sinks",
          [](const NuclideView& n) {
            std::vector<std::string> sinks;
            for (std::size_t c = 0; c < n.Get().compartments.size(); ++c) {
              // sink holds one flag per compartment, in the same order as the compartment names.
              if (n.Get().sink[c]) sinks.push_back(n.Get().compartments[c]);
            }
            return sinks;
          },
          "The excretion sinks' names.")
      .def_property_readonly(
          "transfers",
          [](const NuclideView& n) {
            std::vector<TransferView> transfers;
            for (std::size_t t = 0; t < n.Get().transfers.size(); ++t) {
              // The views share the model's owner, so setting a rate through one changes this
              // model.
              transfers.push_back(TransferView{n.owner, n.index, t});
            }
            return transfers;
          },
          "The transfers, in file order; their rates can be set.")
      .def_property_readonly(
          "daughters",
          [](const NuclideView& n) {
            std::vector<std::pair<std::string, double>> daughters;
            for (const ChainDaughter& d : n.Get().daughters) {
              // A daughter refers to another nuclide of the same model by its index.
              daughters.emplace_back(n.owner->model.nuclides[d.nuclide].name, d.branching);
            }
            return daughters;
          },
          "The daughters: (name, branching fraction) pairs.")
      .def("__repr__",
           [](const NuclideView& n) { return "<zarnel.Nuclide " + n.Get().name + ">"; });

  py::class_<IntakeView>(m, "Intake",
                         "An intake of a model: acute (amount at a time) or constant (a rate "
                         "over a time span).")
      .def_property_readonly(
          "nuclide", [](const IntakeView& i) { return i.Nuclide().name; }, "The nuclide taken in.")
      .def_property_readonly(
          "kind", [](const IntakeView& i) { return KindName(i.Get().kind); },
          "\"acute\" or \"constant\".")
      .def_property_readonly(
          "into",
          [](const IntakeView& i) {
            std::vector<std::pair<std::string, double>> into;
            for (const ChainIntake::Share& share : i.Get().into) {
              into.emplace_back(i.Nuclide().compartments[share.compartment], share.fraction);
            }
            return into;
          },
          "The compartments it enters: (compartment, fraction) pairs.")
      .def_property(
          "amount_bq",
          [](const IntakeView& i) -> std::optional<double> {
            // The amount is None both for a constant intake and for an amount that is still
            // unknown.
            if (i.Get().kind != IntakeKind::Acute || i.Get().fit_amount) return std::nullopt;
            return i.Get().amount_bq;
          },
          [](const IntakeView& i, double amount) {
            if (i.Get().kind != IntakeKind::Acute) {
              throw InputFailure(i.Name() + " is a constant intake: set its rate_bq_per_d");
            }
            i.Get().amount_bq = NonNegative(amount, i.Name() + ": the amount", "Bq");
            // Setting the amount also makes it known, so CheckKnown may now accept the model
            // unless another intake or a time is still unknown.
            i.Get().fit_amount = false;
          },
          "An acute intake's activity (Bq), None for a constant one; settable.")
      .def_property_readonly(
          "at_d",
          [](const IntakeView& i) -> std::optional<double> {
            if (i.Get().kind != IntakeKind::Acute || i.Get().fit_time) return std::nullopt;
            return i.Get().at_d;
          },
          "An acute intake's time (days); None when the fit estimates it.")
      .def_property_readonly(
          "unknown_amount", [](const IntakeView& i) { return i.Get().fit_amount; },
          "True when the amount (acute) or rate (constant) is \"fit\": zarnel.fit estimates "
          "it; setting it makes it known.")
      .def_property_readonly(
          "unknown_time",
          [](const IntakeView& i) -> std::optional<std::pair<double, double>> {
            // The window is the earliest and latest day between which the fit looks for the time.
            if (!i.Get().fit_time) return std::nullopt;
            return std::pair<double, double>(i.Get().earliest_d, i.Get().latest_d);
          },
          "The window (days) of an acute intake's unknown time, else None.")
      .def_property(
          "rate_bq_per_d",
          [](const IntakeView& i) -> std::optional<double> {
            if (i.Get().kind != IntakeKind::Constant || i.Get().fit_amount) return std::nullopt;
            return i.Get().rate_bq_per_d;
          },
          [](const IntakeView& i, double rate) {
            if (i.Get().kind != IntakeKind::Constant) {
              throw InputFailure(i.Name() + " is an acute intake: set its amount_bq");
            }
            i.Get().rate_bq_per_d = NonNegative(rate, i.Name() + ": the rate", "Bq per day");
            // As with the amount, setting the rate makes it known.
            i.Get().fit_amount = false;
          },
          "A constant intake's rate (Bq per day), None for an acute one; settable.")
      .def_property_readonly(
          "from_d",
          [](const IntakeView& i) -> std::optional<double> {
            if (i.Get().kind != IntakeKind::Constant) return std::nullopt;
            return i.Get().from_d;
          },
          "A constant intake's start (days).")
      .def_property_readonly(
          "to_d",
          [](const IntakeView& i) -> std::optional<double> {
            if (i.Get().kind != IntakeKind::Constant) return std::nullopt;
            return i.Get().to_d;
          },
          "A constant intake's end (days).")
      .def("__repr__", [](const IntakeView& i) {
        return "<zarnel.Intake " + std::to_string(i.index + 1) + ": " + KindName(i.Get().kind) +
               " " + i.Nuclide().name + ">";
      });

  // Models are held by shared pointer, so a Python Model and all of its views share one
  // ModelHandle.
  py::class_<ModelHandle, ModelPtr>(m, "Model",
                                    "A biokinetic model: nuclides, their compartments and "
                                    "transfers, intakes and output times.")
      .def_static("from_toml", &ModelFromToml, py::arg("source"), py::arg("name") = py::none(),
                  "The model of a TOML model file (a path) or of TOML text (a str of more "
                  "than one line); `name` names it in messages.")
      .def_static("from_legacy", &ModelFromLegacy, py::arg("directory"), py::arg("name"),
                  "The legacy model NAME of a working directory (input/NAME.inp and "
                  "writim.dat), as `zarnel convert` reads it.")
      .def_property(
          "title", [](const ModelHandle& self) { return self.model.title; },
          [](ModelHandle& self, std::string title) { self.model.title = std::move(title); },
          "The model's title.")
      .def_property_readonly(
          "source", [](const ModelHandle& self) { return self.source; },
          "The file (or name) that messages about the model give.")
      .def_property_readonly(
          "warnings", [](const ModelHandle& self) { return self.warnings; },
          "The warnings that reading the model drew.")
      .def_property(
          "times",
          [](const ModelHandle& self) {
            // Without a base object, pybind11 copies the data, so changing the array's elements
            // leaves the model unchanged; only assigning the property does.
            return py::array_t<double>(static_cast<py::ssize_t>(self.model.times_d.size()),
                                       self.model.times_d.data());
          },
          &SetTimes, "The output times (days, after 0 and increasing), a copy; settable.")
      .def_property_readonly(
          "nuclides",
          [](const ModelPtr& self) {
            std::vector<NuclideView> nuclides;
            for (std::size_t n = 0; n < self->model.nuclides.size(); ++n) {
              // The views are made by index and are created afresh on each access.
              nuclides.push_back(NuclideView{self, n});
            }
            return nuclides;
          },
          "The nuclides, in file order.")
      .def_property_readonly(
          "compartments",
          [](const ModelHandle& self) {
            std::vector<std::string> names;
            for (const ChainNuclide& n : self.model.nuclides) {
              // The names are NUCLIDE:COMPARTMENT, the same form as the result columns.
              for (const std::string& c : n.compartments) names.push_back(n.name + ":" + c);
            }
            return names;
          },
          "Every compartment as NUCLIDE:COMPARTMENT.")
      .def_property_readonly(
          "transfers",
          [](const ModelPtr& self) {
            std::vector<TransferView> transfers;
            for (std::size_t n = 0; n < self->model.nuclides.size(); ++n) {
              for (std::size_t t = 0; t < self->model.nuclides[n].transfers.size(); ++t) {
                transfers.push_back(TransferView{self, n, t});
              }
            }
            return transfers;
          },
          "Every transfer of every nuclide; their rates can be set.")
      .def_property_readonly(
          "intakes",
          [](const ModelPtr& self) {
            std::vector<IntakeView> intakes;
            for (std::size_t i = 0; i < self->model.intakes.size(); ++i) {
              intakes.push_back(IntakeView{self, i});
            }
            return intakes;
          },
          "The intakes, in file order; their amounts and rates can be set.")
      .def_property_readonly(
          "groups",
          [](const ModelHandle& self) {
            std::vector<std::pair<std::string, std::vector<std::string>>> groups;
            for (const ChainGroup& g : self.model.groups)
              groups.emplace_back(g.name, g.compartments);
            return groups;
          },
          "The groups: (name, compartments) pairs.")
      .def(
          "nuclide",
          [](const ModelPtr& self, const std::string& name) {
            // An unknown name raises KeyError from NuclideIndex.
            return NuclideView{self, NuclideIndex(*self, name)};
          },
          py::arg("name"), "The nuclide called `name`; KeyError when there is none.")
      .def("transfer", &FindTransfer, py::arg("nuclide"), py::arg("from_compartment"),
           py::arg("to_compartment"),
           "The transfer of a nuclide from one compartment to another; KeyError when there "
           "is none.")
      .def("solve", &Solve, py::arg("times") = py::none(),
           "Solves the model exactly: a row at 0 and one at each output time (days; the "
           "model's when `times` is None). The GIL is released while it solves.")
      .def(
          "copy", [](const ModelHandle& self) { return std::make_shared<ModelHandle>(self); },
          "An independent copy of the model.")
      .def("__copy__", [](const ModelHandle& self) { return std::make_shared<ModelHandle>(self); })
      .def(
          "__deepcopy__",
          [](const ModelHandle& self, const py::object&) {
            // The copy takes the model, source, warnings and refusal with it. The memo is not
            // needed because the handle holds no Python objects.
            return std::make_shared<ModelHandle>(self);
          },
          py::arg("memo"))
      .def("__repr__", [](const ModelHandle& self) {
        // py::repr quotes the title the Python way, escapes included.
        return "<zarnel.Model " + py::repr(py::str(self.model.title)).cast<std::string>() + " (" +
               std::to_string(self.model.nuclides.size()) + " nuclides)>";
      });
}

void BindResult(py::module_& m) {
  py::class_<SolvedTable>(m, "Result",
                          "The results of a solved model: named columns, a row per time (row 0 "
                          "at t = 0), as `zarnel solve` writes them.")
      .def_property_readonly(
          "columns", [](const SolvedTable& self) { return self.table.columns; },
          "The columns' names: time_d first, then NUCLIDE:COMPARTMENT and the rest.")
      .def_property_readonly(
          "values",
          [](const py::object& self) { return self.cast<const SolvedTable&>().Values(self); },
          "The numbers: a read-only numpy array, rows by columns.")
      .def_property_readonly(
          "times",
          [](const py::object& self) { return self.cast<const SolvedTable&>().Column(self, 0); },
          "The rows' times (days).")
      .def(
          "__getitem__",
          [](const py::object& self, const std::string& name) {
            const auto& solved = self.cast<const SolvedTable&>();
            // An unknown column name raises KeyError.
            return solved.Column(self, solved.ColumnIndex(name));
          },
          py::arg("column"), "The column called `column`, a value per row.")
      .def(
          "to_pandas",
          [](const py::object& self) {
            const auto& solved = self.cast<const SolvedTable&>();
            py::module_ pandas = py::module_::import("pandas");
            // The copy gives the DataFrame its own writable data rather than the read-only view of
            // the table.
            return pandas.attr("DataFrame")(solved.Values(self).attr("copy")(),
                                            py::arg("columns") = solved.table.columns);
          },
          "The results as a pandas DataFrame, a column per result column.")
      .def(
          "to_csv", [](const SolvedTable& self) { return ChainTableCsv(self.table); },
          "The results as CSV text, byte for byte the file `zarnel solve` writes.")
      .def("__len__", [](const SolvedTable& self) { return self.table.Rows(); })
      .def("__repr__", [](const SolvedTable& self) {
        // The row count includes the row at t = 0.
        return "<zarnel.Result " + std::to_string(self.table.Rows()) + " rows x " +
               std::to_string(self.table.columns.size()) + " columns>";
      });
}

// The bytes of a part file of a sharded sampling run.
struct SamplePart {
  std::string bytes;
  int shard = 1;
  int shards = 1;
};

SamplePart PartOfBytes(std::string bytes, const std::string& name) {
  // The shard and the number of shards are read from the bytes themselves; the name only appears
  // in messages.
  Result<std::pair<int, int>> shard = PartFileShard(bytes, name);
  if (!shard) Raise(shard.error());
  return SamplePart{std::move(bytes), shard->first, shard->second};
}

// The percentile bands of a whole run: the text of the bands CSV file.
struct SampleBands {
  std::string csv;
};

// `settings` of zarnel.sample's arguments.
SampleSettings SettingsOf(std::uint64_t sets, std::uint64_t seed, const std::string& method,
                          const std::optional<std::vector<std::string>>& columns, int threads) {
  SampleSettings settings;
  settings.sets = sets;
  settings.seed = seed;
  settings.method = method;
  if (columns) settings.columns = *columns;
  // A negative thread count is refused; 0 and above are passed to the settings as given.
  if (threads < 0) throw InputFailure("threads " + std::to_string(threads) + ": 0 or more");
  settings.threads = threads;
  return settings;
}

py::object Sample(const ModelPtr& self, std::uint64_t sets, std::uint64_t seed,
                  const std::string& method, const std::optional<std::vector<std::string>>& columns,
                  const std::optional<std::pair<int, int>>& shard, int threads) {
  CheckKnown(*self);
  SampleSettings settings = SettingsOf(sets, seed, method, columns, threads);
  // The (I, K) pair fills in settings.shard and settings.shards.
  if (shard) std::tie(settings.shard, settings.shards) = *shard;
  // As in Solve, the copy lets the sampling run without the GIL while other threads change the
  // model.
  const ChainModel model = self->model;
  Result<std::string> made = std::string();
  {
    py::gil_scoped_release unlocked;
    // With a shard, the result is the bytes of a part file; without one, it is the bands CSV of
    // the whole run.
    made = shard ? SamplePartFile(model, settings) : SampleBandsCsv(model, settings);
  }
  // The program puts the model file's name before a run's message.
  if (!made) throw InputFailure(self->source + ": " + made.error().message);
  // The Python type depends on the shard, Bands or Part, which is why the function returns a
  // py::object.
  if (!shard) return py::cast(SampleBands{std::move(*made)});
  return py::cast(SamplePart{std::move(*made), settings.shard, settings.shards});
}

SampleBands Merge(const py::iterable& parts, int threads) {
  std::vector<std::string> bytes;
  std::vector<std::string> names;
  py::module_ os = py::module_::import("os");
  for (const py::handle part : parts) {
    if (py::isinstance<SamplePart>(part)) {
      const auto& p = part.cast<const SamplePart&>();
      bytes.push_back(p.bytes);
      // A Part is named in messages by its own shard numbers, for example "part 2/4".
      names.push_back("part " + std::to_string(p.shard) + "/" + std::to_string(p.shards));
    } else if (py::isinstance<py::bytes>(part) || py::isinstance<py::bytearray>(part)) {
      // bytes() turns a bytearray into bytes before the cast. Such a part is named by its
      // position, counting from 1.
      bytes.push_back(py::module_::import("builtins").attr("bytes")(part).cast<std::string>());
      names.push_back("part " + std::to_string(bytes.size()));
    } else {
      // Anything else is taken as a path through os.fspath, and an unreadable file raises
      // InputError before any merging begins.
      const std::string path = os.attr("fspath")(part).cast<std::string>();
      bytes.push_back(ReadText(path));
      names.push_back(path);
    }
  }
  Result<std::string> csv = std::string();
  {
    py::gil_scoped_release unlocked;
    // All the inputs are gathered into C++ strings first, so no Python object is touched while the
    // GIL is released.
    csv = MergedBandsCsv(bytes, names, threads);
  }
  if (!csv) Raise(csv.error());
  return SampleBands{std::move(*csv)};
}

// The results of a fit: the JSON text of `zarnel fit --json` and what it holds.
struct FitResult {
  std::string json;
  py::dict data;
  py::object Get(const char* key) const {
    // A key that is missing from the JSON reads as None.
    return data.contains(key) ? py::object(data[key]) : py::object(py::none());
  }
};

FitResult Fit(const ModelPtr& self, const py::object& data,
              const std::optional<std::string>& name) {
  std::string text;
  std::string file = name.value_or("data.csv");
  // Any object with a to_csv method is treated as a DataFrame, and index=False writes only its
  // columns.
  if (py::hasattr(data, "to_csv")) {  // a pandas DataFrame
    text = data.attr("to_csv")(py::arg("index") = false).cast<std::string>();
  } else if (py::isinstance<py::str>(data) &&
             data.cast<std::string>().find('\n') != std::string::npos) {
    text = data.cast<std::string>();
  } else {
    const std::string path = py::module_::import("os").attr("fspath")(data).cast<std::string>();
    text = ReadText(path);
    // The data is named in messages by the given name, otherwise by its path, or "data.csv" for
    // text and DataFrames.
    if (!name) file = path;
  }
  const ChainModel model = self->model;
  Result<std::string> json = std::string();
  {
    py::gil_scoped_release unlocked;
    json = FitModelJson(model, text, self->source, file);
  }
  if (!json) Raise(json.error());
  // The JSON is parsed once here; the properties then read from the dict, while json keeps the
  // exact text.
  py::dict parsed = py::module_::import("json").attr("loads")(*json);
  return FitResult{std::move(*json), std::move(parsed)};
}

void BindStudies(py::module_& m) {
  py::class_<SamplePart>(m, "Part",
                         "A part of a sharded sampling run: the bytes of the part file that "
                         "`zarnel sample --shard I/K` writes.")
      .def_readonly("shard", &SamplePart::shard, "I, this part's shard (1..K).")
      .def_readonly("shards", &SamplePart::shards, "K, the number of shards.")
      .def(
          "to_bytes", [](const SamplePart& p) { return py::bytes(p.bytes); },
          "The part file's bytes.")
      .def(
          "save",
          [](const SamplePart& p, const py::object& path) {
            // pathlib does the writing, so a failure raises Python's own OSError.
            py::module_::import("pathlib").attr("Path")(path).attr("write_bytes")(
                py::bytes(p.bytes));
          },
          py::arg("path"), "Writes the part file (for zarnel merge).")
      .def_static(
          "from_bytes",
          [](const py::bytes& data, const std::string& name) {
            return PartOfBytes(data.cast<std::string>(), name);
          },
          py::arg("data"), py::arg("name") = "part", "The part of a part file's bytes.")
      .def(py::pickle([](const SamplePart& p) { return py::bytes(p.bytes); },
                      [](const py::bytes& data) { return PartOfBytes(data, "part"); }))
      .def("__repr__", [](const SamplePart& p) {
        return "<zarnel.Part " + std::to_string(p.shard) + "/" + std::to_string(p.shards) + ">";
      });

  py::class_<SampleBands>(m, "Bands",
                          "The percentile bands of a sampling run, as `zarnel sample` writes "
                          "them: a row per output time and column.")
      .def(
          "to_csv", [](const SampleBands& b) { return b.csv; },
          "The text of the bands CSV file, byte for byte that of the program.")
      .def(
          "to_pandas",
          [](const SampleBands& b) {
            py::object io = py::module_::import("io");
            return py::module_::import("pandas").attr("read_csv")(
                io.attr("StringIO")(b.csv), py::arg("float_precision") = "round_trip");
          },
          "The bands as a pandas DataFrame: time_d, column, p2.5 ... p97.5, mean, uf.")
      .def(py::pickle([](const SampleBands& b) { return b.csv; },
                      [](std::string csv) { return SampleBands{std::move(csv)}; }))
      .def("__repr__", [](const SampleBands& b) {
        // The count is the newlines less the header line. For example, a header and 10 rows, each
        // ending in a newline, give 11 - 1 = 10.
        const auto rows = std::count(b.csv.begin(), b.csv.end(), '\n') - 1;
        return "<zarnel.Bands " + std::to_string(rows) + " rows>";
      });

  // Everything after n must be passed by keyword.
  m.def("sample", &Sample, py::arg("model"), py::arg("n"), py::kw_only(), py::arg("seed") = 1,
        py::arg("method") = "lhs", py::arg("columns") = py::none(), py::arg("shard") = py::none(),
        py::arg("threads") = 0,
        "Draws n parameter sets from the model's [uncertainty] table and solves each, as "
        "`zarnel sample` does: the Bands of the whole run, or with shard=(I, K) the Part of "
        "the I-th of K shards. The same model, n, seed and method give the same bytes on any "
        "number of threads and shards. The GIL is released meanwhile.");
  m.def("merge", &Merge, py::arg("parts"), py::kw_only(), py::arg("threads") = 0,
        "The Bands of a run from all of its parts, in any order: Part objects, part files' "
        "bytes or their paths (those of `zarnel sample --shard` too), as `zarnel merge` "
        "puts them together.");

  py::class_<FitResult>(m, "Fit",
                        "The unknown intakes of a model estimated from measurements, as "
                        "`zarnel fit --json` gives them.")
      .def_property_readonly(
          "intakes", [](const FitResult& f) { return f.Get("intakes"); },
          "Per unknown intake: nuclide, kind, unit, estimate and ci95 (the 95 % range).")
      .def_property_readonly(
          "intake_time_d", [](const FitResult& f) { return f.Get("intake_time_d"); },
          "The estimated time of the intake whose time was unknown, else None.")
      .def_property_readonly(
          "intake_time_ci95", [](const FitResult& f) { return f.Get("intake_time_ci95"); },
          "Its 95 % range, else None.")
      .def_property_readonly(
          "chi2", [](const FitResult& f) { return f.Get("chi2"); }, "Chi-square of the fit.")
      .def_property_readonly(
          "dof", [](const FitResult& f) { return f.Get("dof"); }, "Degrees of freedom.")
      .def_property_readonly(
          "p_value", [](const FitResult& f) { return f.Get("p_value"); },
          "The p-value of the chi-square test; None without degrees of freedom.")
      .def_property_readonly(
          "accepted", [](const FitResult& f) { return f.Get("accepted"); },
          "True when p >= 0.05; None without degrees of freedom.")
      .def_property_readonly(
          "neg_log_likelihood", [](const FitResult& f) { return f.Get("neg_log_likelihood"); },
          "-ln L at the estimate.")
      .def_property_readonly(
          "measurements", [](const FitResult& f) { return f.Get("measurements"); },
          "Per measurement: line, time_d, quantity, value, below_limit, sf, prediction, z.")
      .def_readonly("json", &FitResult::json, "The JSON text that `zarnel fit --json` writes.")
      .def(
          "to_pandas",
          [](const FitResult& f) {
            // The measurements are a list of dicts, one per row.
            return py::module_::import("pandas").attr("DataFrame")(f.Get("measurements"));
          },
          "The measurements with their predictions as a pandas DataFrame.")
      .def("__repr__", [](const FitResult& f) {
        // The repr shows the intakes as Python prints them.
        return "<zarnel.Fit " + py::str(f.Get("intakes")).cast<std::string>() + ">";
      });

  m.def("fit", &Fit, py::arg("model"), py::arg("data"), py::kw_only(), py::arg("name") = py::none(),
        "Fits the model's unknown intakes (\"fit\" in its file) to measurements, as "
        "`zarnel fit` does: `data` is a pandas DataFrame, the text or the path of a CSV file "
        "with the columns time_d, quantity, value, sf and optionally counting_sd; `name` names "
        "the data in messages. The GIL is released meanwhile.");
}

}  // namespace

}  // namespace zarnel

PYBIND11_MODULE(zarnel, m) {
  m.doc() = "ZARNEL: biokinetic models solved exactly; results as numpy arrays.";
  m.attr("__version__") = std::string(zarnel::LibraryVersion());
  // After registration, an InputFailure or OutputFailure thrown from any binding reaches Python as
  // the matching class.
  py::register_exception<zarnel::InputFailure>(m, "InputError", PyExc_ValueError);
  py::register_exception<zarnel::OutputFailure>(m, "OutputError", PyExc_OSError);
  zarnel::BindModel(m);
  zarnel::BindResult(m);
  zarnel::BindStudies(m);
}
