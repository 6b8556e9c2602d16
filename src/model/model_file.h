// The model file "input\NAME.inp": a header (with optional THALF and CTOUT
// lines), the compartment lines between "COM" and "END L", one transfer
// heading, and the transfer lines up to "EOF". Read in two passes (names,
// then numbers), then echoed on the screen and in the run log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"
#include "text/result.h"

namespace zarnel {

// The first word of `line` (up to its first blank, 0x20 only); the word and
// the blanks after it are removed from the front of `line`. A line that
// begins with a blank gives "" and loses its leading blanks.
std::string NextWord(std::string& line);

// A transfer line "source->destination rate" cut into its three texts, as
// written (not yet in lower case). The destination is the text between the
// first "->" and the first blank after it; the rate word is the first word
// after that blank.
struct TransferLine {
  std::string source;
  std::string destination;
  std::string rate;
};
TransferLine CutTransferLine(std::string_view line);

// The program path of a model's file: "input\" + the model's name + ".inp".
std::string ModelFilePath(std::string_view model_name);

// Reads the model file's text into a store made fresh by ResetModel: the
// names, THALF (Thalf and DecayConstant), CTOUT, Ao, Po and the transfers;
// `file` names the file in errors ("input\MODEL1.inp"). In the compartment
// and transfer sections a TAB counts as a blank and a line that names
// nothing is skipped. A rejected file gives the error, naming the line: more
// than 67 ordinary names, more than 200 transfer lines, more than 60
// transfers out of or into one compartment, a transfer from a compartment
// to itself, a missing "COM", "END L" or "EOF" line, a compartment line that
// begins with a blank, a transfer line without "->" or a name on either side
// of it; a THALF that is not a positive number of at least kMinThalf days; a
// number that is not there (a rate, THALF or CTOUT without digits at its
// start, or with a comma right after its number, as in "0,8318"; an Ao or Po
// written so); a number that converts to infinity; an Ao, Po or CTOUT that
// is negative or beyond a magnitude of kMaxModelValue; a rate that is
// negative or above kMaxModelValue (see input_limits.h).
Result<Model> ReadModelFile(std::string_view text, std::string_view file);

}  // namespace zarnel
