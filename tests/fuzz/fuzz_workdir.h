// A working directory of one fuzzing process: a temporary directory made on
// first use and removed when the process exits, into which a target writes
// its input file before reading it through the program's file channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnel::fuzz {

// Host path of the process's working directory.
const std::string& WorkDir();

// Writes `size` bytes at `data` to `relative` inside the working directory
// (creating its directory), replacing what was there.
void WriteInput(std::string_view relative, const std::uint8_t* data, std::size_t size);

// The whole contents of `relative` inside the working directory; "" when it
// does not exist.
std::string ReadOutput(std::string_view relative);

// Reports a broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

}  // namespace zarnel::fuzz
