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

constexpr const char* kTooManyNames =
    "more than 67 compartment names (the limit is 67, besides the destinations \"excreta\", "
    "\"feces\" and \"urine\")";
constexpr const char* kTooManyTransfers = "more than 200 transfer lines (the limit is 200)";
constexpr const char* kNoCompartmentName =
    "the line begins with a blank: a compartment name must begin in the first column";
constexpr const char* kNoArrow = "the transfer line has no \"->\"";
constexpr const char* kNoSource = "the transfer names no source compartment before \"->\"";
constexpr const char* kNoDestination =
    "the transfer names no destination compartment right after \"->\"";

// A line of the compartment or transfer section as it is cut into words: a
// TAB counts as a blank.
std::string SectionLine(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  return text;
}

// True when a line of the compartment or transfer section names nothing
// (empty, or blanks and TABs only); such a line is skipped.
bool NamesNothing(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// What is wrong with a finite value beyond the bound of the model values.
std::string BeyondBoundMessage(std::string_view what, std::string_view word) {
  return std::string(what) + " \"" + std::string(word) +
         "\" is out of range (the limit is a magnitude of" + NumberText(kMaxModelValue) + ")";
}

// The value `what` (Ao, Po, CTOUT) in `word`: a number, of a magnitude up
// to kMaxModelValue, and not negative.
Result<double> ReadModelValue(const InputLines& in, std::string_view what, std::string_view word) {
  Result<double> x = in.Number(what, word);
  if (!x) return x;
  if (std::fabs(*x) > kMaxModelValue) return in.Error(BeyondBoundMessage(what, word));
  if (*x < 0) return in.Error(std::string(what) + " \"" + std::string(word) + "\" is negative");
  return x;
}

// The reserved slot that holds `name` as a transfer destination; 0 for an
// ordinary name.
int ReservedSlot(std::string_view name) {
  if (name == "feces") return kFecesSlot;
  if (name == "excreta") return kExcretaSlot;
  if (name == "urine") return kUrineSlot;
  return 0;
}

// The word after the first five characters of a THALF or CTOUT line (a TAB
// after the keyword counts as a blank).
std::string KeywordValue(std::string_view line) {
  std::string rest =
      TrimRight(TrimLeft(SectionLine(line.substr(std::min<std::size_t>(5, line.size())))));
  return NextWord(rest);
}

// Calls `body` for every line before the first that begins with `keyword`,
// and reads that line too.
template <typename Body>
Status EachLineBefore(InputLines& in, std::string_view keyword, Body body) {
  std::string line;
  while (true) {
    if (!in.Next(line)) return in.Missing(keyword);
    if (line.starts_with(keyword)) return {};
    if (Status done = body(line); !done) return done;
  }
}

Status IgnoreLine(const std::string&) { return {}; }

// The transfer of a transfer-section line that names one, cut with its names
// in lower case; the rejection of a line that has no arrow or misses a name.
Result<TransferLine> CutTransfer(const InputLines& in, const std::string& raw) {
  const std::string line = SectionLine(raw);
  if (line.find("->") == std::string::npos) return in.Error(kNoArrow);
  TransferLine cut = CutTransferLine(line);
  // Without a blank after the destination there is no rate (the cut would
  // take the first word of the whole line).
  if (line.find(' ', line.find("->") + 2) == std::string::npos) cut.rate.clear();
  cut.source = LowerCase(cut.source);
  cut.destination = LowerCase(cut.destination);
  if (cut.source.empty()) return in.Error(kNoSource);
  if (cut.destination.empty()) return in.Error(kNoDestination);
  return cut;
}

// First pass: every name, in order of first appearance, into NameList; the
// excretion destinations into their reserved slots.
Status ReadNames(Model& model, InputLines& in) {
  model.Ncomp = 0;
  // Ordinary names may take slots 1..67 only.
  std::span<std::string> ordinary(model.NameList.data(), kMaxOrdinaryCompartments + 1);
  auto enter = [&](const std::string& name) { return addvect(ordinary, name, model.Ncomp); };

  if (Status read = EachLineBefore(in, "COM", IgnoreLine); !read) return read;
  auto compartment = [&](const std::string& raw) -> Status {
    if (NamesNothing(raw)) return {};
    std::string line = SectionLine(raw);
    const std::string name = LowerCase(NextWord(line));
    if (name.empty()) return in.Error(kNoCompartmentName);
    if (!enter(name)) return in.Error(kTooManyNames);
    return {};
  };
  if (Status read = EachLineBefore(in, "END L", compartment); !read) return read;

  std::string heading;
  if (!in.Next(heading)) return in.Missing("EOF");
  int transfers = 0;
  auto transfer = [&](const std::string& raw) -> Status {
    if (NamesNothing(raw)) return {};
    if (++transfers > kMaxTransfers) return in.Error(kTooManyTransfers);
    Result<TransferLine> cut = CutTransfer(in, raw);
    if (!cut) return cut.error();
    if (!enter(cut->source)) return in.Error(kTooManyNames);
    if (int slot = ReservedSlot(cut->destination)) {
      model.NameList[slot] = cut->destination;
    } else if (!enter(cut->destination)) {
      return in.Error(kTooManyNames);
    }
    return {};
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

// The transfer rate of a transfer line: a number from 0 to kMaxModelValue
// per day.
Result<double> ReadRate(const InputLines& in, std::string_view word) {
  Result<double> rate = in.Number("the rate", word);
  if (!rate) return rate;
  const double x = *rate;
  // A negative rate would make the model grow without bound.
  if (x < 0) {
    return in.Error("the rate \"" + std::string(word) +
                    "\" is negative (a transfer rate is 0 or more per day)");
  }
  if (x > kMaxModelValue) {
    return in.Error("the rate \"" + std::string(word) + "\" is out of range (the limit is" +
                    NumberText(kMaxModelValue) + " per day)");
  }
  return rate;
}

// Second pass: THALF and CTOUT, Ao and Po, the transfers and their rates.
Status ReadNumbers(Model& model, InputLines& in) {
  model.DecayConstant = 0;
  std::span<const std::string> names(model.NameList);
  auto header = [&](const std::string& line) -> Status {
    if (line.starts_with("THALF")) {
      const std::string word = KeywordValue(line);
      Result<double> number = in.Number("THALF", word);
      if (!number) return number.error();
      const double thalf = *number;
      if (!(thalf > 0)) return in.Error("THALF \"" + word + "\" is not a positive number of days");
      if (thalf < kMinThalf) {
        return in.Error("THALF \"" + word + "\" is too small (the limit is" +
                        NumberText(kMinThalf) + " days)");
      }
      model.Thalf = thalf;
      model.DecayConstant = kLegacyLn2 / thalf;
    } else if (line.starts_with("CTOUT")) {
      Result<double> ctout = ReadModelValue(in, "CTOUT", KeywordValue(line));
      if (!ctout) return ctout.error();
      model.ChronicIntake = *ctout;
    }
    return {};
  };
  if (Status read = EachLineBefore(in, "COM", header); !read) return read;

  auto compartment = [&](const std::string& raw) -> Status {
    if (NamesNothing(raw)) return {};
    std::string line = SectionLine(raw);
    const std::string name = LowerCase(NextWord(line));
    const int k = invect(names, name, model.Ncomp);
    // A line with the name alone gives Ao = 0, with name and Ao gives Po = 0.
    Result<double> ao = 0.0;
    Result<double> po = 0.0;
    if (!line.empty()) ao = ReadModelValue(in, "Ao", NextWord(line));
    if (!ao) return ao.error();
    if (!line.empty()) po = ReadModelValue(in, "Po", NextWord(line));
    if (!po) return po.error();
    model.Ao[k] = *ao;
    model.Po[k] = *po;
    return {};
  };
  if (Status read = EachLineBefore(in, "END L", compartment); !read) return read;

  std::string heading;
  if (!in.Next(heading)) return in.Missing("EOF");
  model.Ntran = 0;
  // Transfers out of and into each compartment so far, counting a repeated
  // source and destination once, as the transfer lists do.
  Table<int, kMaxCompartments> outflows{};
  Table<int, kMaxCompartments> inflows{};
  auto transfer = [&](const std::string& raw) -> Status {
    if (NamesNothing(raw)) return {};
    // The first pass has kept the count within the table.
    if (model.Ntran >= kMaxTransfers) return in.Error(kTooManyTransfers);
    Result<TransferLine> read = CutTransfer(in, raw);
    if (!read) return read.error();
    const TransferLine& cut = *read;
    Result<double> rate = ReadRate(in, cut.rate);
    if (!rate) return rate.error();
    const int i = invect(names, cut.source, model.Ncomp);
    const int j = invect(names, cut.destination, model.Ncomp);
    // The first pass has entered both names.
    if (i == 0 || j == 0) return in.Error("a transfer between compartments not named before");
    // A transfer into its own source would take activity out and put none
    // back in the solver's step.
    if (i == j) return in.Error("a transfer from \"" + cut.source + "\" to itself");
    if (model.TransferIndex[i][j] == 0) {
      if (++outflows[i] > mtran) {
        return in.Error("more than 60 transfers out of \"" + cut.source + "\" (the limit is 60)");
      }
      if (++inflows[j] > mtran) {
        return in.Error("more than 60 transfers into \"" + cut.destination +
                        "\" (the limit is 60)");
      }
    }
    ++model.Ntran;
    model.TransferRate[model.Ntran] = *rate;
    model.TransferIndex[i][j] = model.Ntran;
    return {};
  };
  return EachLineBefore(in, "EOF", transfer);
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

std::string ModelFilePath(std::string_view model_name) {
  return "input\\" + std::string(model_name) + ".inp";
}

Result<Model> ReadModelFile(std::string_view text, std::string_view file) {
  Model model;
  ResetModel(model);
  {
    InputLines in(text, std::string(file));
    if (Status read = ReadNames(model, in); !read) return read.error();
  }
  MoveReservedNames(model);
  InputLines in(text, std::string(file));
  if (Status read = ReadNumbers(model, in); !read) return read.error();
  return model;
}

}  // namespace zarnel
