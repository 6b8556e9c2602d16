#include "model/model_file.h"

#include <cmath>
#include <span>

#include "model/input_limits.h"
#include "model/input_lines.h"
#include "model/name_list.h"
#include "text/number_text.h"
#include "text/text_ops.h"

namespace zarnel {

namespace {

// ln 2 cut to seven decimals, as the decay constants of the models use it.
constexpr double kLn2 = 0.6931471;

constexpr const char* kTooManyNames =
    "more than 67 compartment names (the limit is 67, besides the destinations \"excreta\", "
    "\"feces\" and \"urine\")";
constexpr const char* kTooManyTransfers = "more than 200 transfer lines (the limit is 200)";

// The number of a word; nothing when it converts to infinity.
std::optional<double> FiniteNumber(std::string_view word) {
  double x = TextToNumber(word);
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// What is wrong with a finite value beyond the bound of the model values.
std::string BeyondBoundMessage(std::string_view what, std::string_view word) {
  return std::string(what) + " \"" + std::string(word) +
         "\" is out of range (the limit is a magnitude of" + NumberText(kMaxModelValue) + ")";
}

// The reserved slot that holds `name` as a transfer destination; 0 for an
// ordinary name.
int ReservedSlot(std::string_view name) {
  if (name == "feces") return kFecesSlot;
  if (name == "excreta") return kExcretaSlot;
  if (name == "urine") return kUrineSlot;
  return 0;
}

// The word after the first five characters of a THALF or CTOUT line.
std::string KeywordValue(std::string_view line) {
  std::string rest = TrimRight(TrimLeft(line.substr(std::min<std::size_t>(5, line.size()))));
  return NextWord(rest);
}

// Calls `body` for every line before the first that begins with `keyword`,
// and reads that line too.
template <typename Body>
std::optional<InputError> EachLineBefore(InputLines& in, std::string_view keyword, Body body) {
  std::string line;
  while (true) {
    if (!in.Next(line)) return in.Missing(keyword);
    if (line.starts_with(keyword)) return std::nullopt;
    if (std::optional<InputError> error = body(line)) return error;
  }
}

std::optional<InputError> IgnoreLine(const std::string&) { return std::nullopt; }

// First pass: every name, in order of first appearance, into NameList; the
// excretion destinations into their reserved slots.
std::optional<InputError> ReadNames(Model& model, InputLines& in) {
  model.Ncomp = 0;
  // Ordinary names may take slots 1..67 only.
  std::span<std::string> ordinary(model.NameList.data(), kMaxOrdinaryCompartments + 1);
  auto enter = [&](const std::string& name) { return addvect(ordinary, name, model.Ncomp); };

  if (auto error = EachLineBefore(in, "COM", IgnoreLine)) return error;
  auto compartment = [&](std::string line) -> std::optional<InputError> {
    if (!enter(LowerCase(NextWord(line)))) return in.Error(kTooManyNames);
    return std::nullopt;
  };
  if (auto error = EachLineBefore(in, "END L", compartment)) return error;

  std::string heading;
  if (!in.Next(heading)) return in.Missing("EOF");
  int transfers = 0;
  auto transfer = [&](const std::string& line) -> std::optional<InputError> {
    if (++transfers > kMaxTransfers) return in.Error(kTooManyTransfers);
    TransferLine cut = CutTransferLine(line);
    if (!enter(LowerCase(cut.source))) return in.Error(kTooManyNames);
    std::string destination = LowerCase(cut.destination);
    if (int slot = ReservedSlot(destination)) {
      model.NameList[slot] = destination;
    } else if (!enter(destination)) {
      return in.Error(kTooManyNames);
    }
    return std::nullopt;
  };
  return EachLineBefore(in, "EOF", transfer);
}

// The excretion compartments in use go after the ordinary ones, in the order
// excreta, feces, urine.
void MoveReservedNames(Model& model) {
  for (int slot : {kExcretaSlot, kFecesSlot, kUrineSlot}) {
    if (TrimRight(model.NameList[slot]).empty()) continue;
    ++model.Ncomp;
    model.NameList[model.Ncomp] = model.NameList[slot];
    if (slot != model.Ncomp) model.NameList[slot] = " ";
  }
}

// Second pass: THALF and CTOUT, Ao and Po, the transfers and their rates.
std::optional<InputError> ReadNumbers(Model& model, Screen& screen, InputLines& in, double& Thalf) {
  model.DecayConstant = 0;
  std::span<const std::string> names(model.NameList);
  auto header = [&](const std::string& line) -> std::optional<InputError> {
    if (line.starts_with("THALF")) {
      std::string word = KeywordValue(line);
      std::optional<double> thalf = FiniteNumber(word);
      if (!thalf) return in.Error(OutOfRangeMessage("THALF", word));
      if (!(*thalf > 0)) return in.Error("THALF \"" + word + "\" is not a positive number of days");
      if (*thalf < kMinThalf) {
        return in.Error("THALF \"" + word + "\" is too small (the limit is" +
                        NumberText(kMinThalf) + " days)");
      }
      double decay = kLn2 / *thalf;
      Thalf = *thalf;
      model.DecayConstant = decay;
    } else if (line.starts_with("CTOUT")) {
      std::string word = KeywordValue(line);
      std::optional<double> ctout = FiniteNumber(word);
      if (!ctout) return in.Error(OutOfRangeMessage("CTOUT", word));
      model.ChronicIntake = *ctout;
    }
    return std::nullopt;
  };
  if (auto error = EachLineBefore(in, "COM", header)) return error;

  auto compartment = [&](std::string line) -> std::optional<InputError> {
    std::string name = LowerCase(NextWord(line));
    int k = invect(screen, names, name, model.Ncomp);
    std::string ao_word = NextWord(line);
    std::optional<double> ao = FiniteNumber(ao_word);
    if (!ao) return in.Error(OutOfRangeMessage("Ao", ao_word));
    if (std::fabs(*ao) > kMaxModelValue) return in.Error(BeyondBoundMessage("Ao", ao_word));
    double po = 0;
    if (!line.empty()) {
      std::string po_word = NextWord(line);
      std::optional<double> value = FiniteNumber(po_word);
      if (!value) return in.Error(OutOfRangeMessage("Po", po_word));
      if (std::fabs(*value) > kMaxModelValue) return in.Error(BeyondBoundMessage("Po", po_word));
      po = *value;
    }
    model.Ao[k] = *ao;
    model.Po[k] = po;
    return std::nullopt;
  };
  if (auto error = EachLineBefore(in, "END L", compartment)) return error;

  std::string heading;
  if (!in.Next(heading)) return in.Missing("EOF");
  model.Ntran = 0;
  auto transfer = [&](const std::string& line) -> std::optional<InputError> {
    // The first pass has kept the count within the table; this guards
    // against a file that changed in between.
    if (model.Ntran >= kMaxTransfers) return in.Error(kTooManyTransfers);
    TransferLine cut = CutTransferLine(line);
    std::optional<double> rate = FiniteNumber(cut.rate);
    if (!rate) return in.Error(OutOfRangeMessage("the rate", cut.rate));
    // A negative rate would make the model grow without bound.
    if (*rate < 0) {
      return in.Error("the rate \"" + cut.rate +
                      "\" is negative (a transfer rate is 0 or more per day)");
    }
    if (*rate > kMaxModelValue) {
      return in.Error("the rate \"" + cut.rate + "\" is out of range (the limit is" +
                      NumberText(kMaxModelValue) + " per day)");
    }
    ++model.Ntran;
    model.TransferRate[model.Ntran] = *rate;
    int i = invect(screen, names, LowerCase(cut.source), model.Ncomp);
    int j = invect(screen, names, LowerCase(cut.destination), model.Ncomp);
    model.TransferIndex[i][j] = model.Ntran;
    return std::nullopt;
  };
  return EachLineBefore(in, "EOF", transfer);
}

// Opens the model file on the input channel, runs one pass and closes it.
template <typename Pass>
std::optional<InputError> RunPass(InputIo& io, const std::string& file, Pass pass) {
  if (auto error = io.files.OpenForReading(kInputChannel, file)) return error;
  InputLines in(io.files, kInputChannel, file);
  std::optional<InputError> error = pass(in);
  io.files.CloseChannel(kInputChannel);
  return error;
}

}  // namespace

std::string NextWord(std::string& line) {
  std::size_t end = line.find(' ');
  if (end == std::string::npos) end = line.size();
  std::string word = line.substr(0, end);
  std::size_t rest = line.find_first_not_of(' ', end);
  line.erase(0, rest == std::string::npos ? line.size() : rest);
  return word;
}

TransferLine CutTransferLine(std::string_view line) {
  // p and q are 1-based positions as in the file format: p of the first
  // "->" (0 when none), q of the first blank at or after p + 2 (0 when none).
  std::size_t arrow = line.find("->");
  std::size_t p = arrow == std::string_view::npos ? 0 : arrow + 1;
  std::size_t blank = line.find(' ', p + 1);
  std::size_t q = blank == std::string_view::npos ? 0 : blank + 1;

  TransferLine cut;
  cut.source = TrimRight(p > 0 ? line.substr(0, p - 1) : line);
  std::string_view after = p + 1 <= line.size() ? line.substr(p + 1) : std::string_view();
  cut.destination = TrimRight(q > 0 ? after.substr(0, q - (p + 1)) : after);
  std::string rest = TrimRight(TrimLeft(q > 0 ? line.substr(q) : line));
  cut.rate = NextWord(rest);
  return cut;
}

std::optional<InputError> ReadModelFile(Model& model, InputIo& io, std::string_view model_name) {
  const std::string file = "input\\" + std::string(model_name) + ".inp";
  auto names = [&](InputLines& in) { return ReadNames(model, in); };
  if (auto error = RunPass(io, file, names)) return error;
  MoveReservedNames(model);

  double Thalf = 0;
  auto numbers = [&](InputLines& in) { return ReadNumbers(model, io.screen, in, Thalf); };
  if (auto error = RunPass(io, file, numbers)) return error;
  EchoModel(model, io, Thalf);
  return std::nullopt;
}

void EchoModel(const Model& model, InputIo& io, double Thalf) {
  Screen& screen = io.screen;
  if (model.DecayConstant != 0) {
    screen.ScreenText("Thalf (d) =");
    screen.ScreenNumber(Thalf);
    screen.ScreenLineEnd();
  }
  if (model.ChronicIntake != 0) {
    screen.ScreenText("Chronic Intake (d) =");
    screen.ScreenNumber(model.ChronicIntake);
    screen.ScreenLineEnd();
  }
  if (model.DecayConstant != 0) {
    LogLine(io, "Thalf (d) =" + NumberText(Thalf) + " ");
  }
  if (model.ChronicIntake != 0) {
    LogLine(io, "Chronic Intake (d) =" + NumberText(model.ChronicIntake) + " ");
  }
  LogLine(io, "Initial Conditions:");
  screen.PrintLine("Compartments:");
  LogLine(io, RepeatChar(15, " ") + "Ao         Po");

  double total_ao = 0;
  double total_po = 0;
  for (int i = 1; i <= model.Ncomp; ++i) {
    const double ao = model.Ao[i];
    const double po = model.Po[i];
    if (ao > 0 || po > 0) {
      LogLine(io, " " + PadRight(model.NameList[i], 10) + " " + FormatField("##.####^^^^", ao) +
                      " " + FormatField("##.####^^^^", po));
      total_ao = total_ao + ao;
      total_po = total_po + po;
    }
    screen.ScreenText(PadRight(model.NameList[i], 10));
    screen.ScreenText("   ");
    if (i % 6 == 0) screen.ScreenLineEnd();
  }
  LogLine(io, "   Total    " + FormatField("##.####^^^^", total_ao) + " " +
                  FormatField("##.####^^^^", total_po));
  screen.ScreenLineEnd();
}

}  // namespace zarnel
