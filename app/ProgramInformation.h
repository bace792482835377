// Pro_MOXA's --help and --version, answered before Qt starts, so that both work without a display
// (the manual page is made from them at build time).
#pragma once

#include <optional>

namespace program_information {

// The exit status when the arguments ask for the help or the version (printed to standard
// output), nothing when the program should start.
std::optional<int> AnswerInformationOptions(int argc, char* argv[]);

}  // namespace program_information
