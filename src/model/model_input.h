// Reading a run's input into the model store: the time files, the model
// file with its echo, the transfer lists, the source groups and the listing.
// A reader that rejects its input returns the error and has written nothing
// beyond what came before the rejected line; the caller reports it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/model.h"
#include "text/file_channel.h"
#include "text/input_error.h"
#include "text/screen.h"

namespace zarnel {

// Where the model input writes: the console screen and the run log (channel 1).
struct InputIo {
  Screen& screen;
  FileChannels& files;
};

// Name lists (NameList, SourceList): list[i] is entry i, list[0] unused.
// addvect enters a name unless present; invect gives its position or 0.
void addvect(std::span<std::string> list, std::string_view name, int& count);
int invect(Screen& screen, std::span<const std::string> list, std::string_view name, int count);

// "writim.dat": report times between START and END into TimeGrid. `Ntimes`
// holds the capacity on entry and the number of times read on return.
std::optional<InputError> ReadTimeGrid(Model& model, InputIo& io, int& Ntimes);
// "timin.dat": five step sizes and four step bounds.
std::optional<InputError> ReadStepSchedule(Model& model, InputIo& io);
// "input\" + modelName + ".inp", two passes, then the echo.
std::optional<InputError> ReadModelFile(Model& model, InputIo& io, std::string_view modelName);
void BuildTransferLists(Model& model, InputIo& io);
void BuildSourceGroups(Model& model, InputIo& io);
void ListTransfers(Model& model, InputIo& io);

}  // namespace zarnel
