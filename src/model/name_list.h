// Name lists: a text table (entry 0 unused) with a count owned by the
// caller. A name's position in its list is the number of the compartment
// (NameList, Ncomp) or source group (SourceList, Nsource) everywhere else.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zarnel {

// Enters `name` as entry count + 1 unless an equal entry is among 1..count.
// The list's capacity is list.size() - 1: when it is full and the name is
// not in it, nothing is stored and the result is false; otherwise true.
bool addvect(std::span<std::string> list, std::string_view name, int& count);

// Position (1..count) of the first entry equal to `name` (same length, same
// bytes), or 0; 0 also on an empty list (count 0), for which the program
// shows kEmptyListMessage and waits for a key.
int invect(std::span<const std::string> list, std::string_view name, int count);

// What a look-up in an empty list shows.
inline constexpr std::string_view kEmptyListMessage = "Error in invect, no elements in array";

}  // namespace zarnel
