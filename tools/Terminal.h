// What the program asks of the terminal it writes to and of the system about itself, from the
// system's own calls (one file per system: posix/Terminal.cpp, windows/Terminal.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace vornel::cli {

bool IsTerminal(std::FILE* out);
// The terminal's width, or 80 when it cannot be told (or is narrower than 20 columns).
std::size_t TerminalColumns(std::FILE* out);
// A closed output pipe must not kill the program in the middle of a pass; writes then fail quietly.
void IgnoreClosedPipes();

// The running program's own file (empty when the system cannot tell).
std::filesystem::path ProgramFile();

}  // namespace vornel::cli
