/*
 * Checks the command line for --help, -h and --version before anything else starts, and prints the
 * fixed help text or the version line to standard output. AnswerInformationOptions is the only
 * function. The help text is a constant in an anonymous namespace, so only this file can see it.
 */
#include "ProgramInformation.h"

#include <cstdio>
#include <cstring>

namespace program_information {

namespace {

// help2man turns the "Usage:" line, the paragraphs and the lines ending in ':' into the manual
// page's sections.
constexpr const char* kHelp =
    "Usage: Pro_MOXA [OPTION]...\n"
    "Velmora Defragmenter: analyses and defragments FAT12/16/32, exFAT and NTFS volumes in image\n"
    "files or on unmounted devices, through the Vornel library. One copy runs at a time for each\n"
    "user.\n"
    "\n"
    "Options:\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n"
    "\n"
    "Files:\n"
    "  Every image named X.img (X a drive letter) in the drives folder is mounted at X: at start.\n"
    "  The history of passes (VLD_INFO.data, shared with vornel) lies in the same folder as drives/,\n"
    "  the settings in MOXA_Settings.cfg. When the program's own folder holds vornel-portable.txt (a\n"
    "  build folder, the portable zip) these lie beside the program; an installed program uses\n"
    "  $XDG_DATA_HOME/vornel (~/.local/share/vornel) for the history and drives/,\n"
    "  $XDG_CONFIG_HOME/vornel (~/.config/vornel) for the settings and $XDG_RUNTIME_DIR for its lock.\n"
    "  The About box shows the folders in use.\n"
    "\n"
    "See also:\n"
    "  vornel(1), the command-line program over the same library.\n";

}  // namespace

// Walks argv from index 1, since argv[0] is the program name, and answers the first information
// option it meets. So "--version --help" prints only the version. Unknown arguments, Qt's own
// included, are passed over. When nothing matches, the result is nullopt and the program goes on
// to start.
std::optional<int> AnswerInformationOptions(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    // The comparison is exact and case-sensitive, so "--HELP" and "--help=x" do not match.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      // PRO_MOXA_VERSION is a macro and must expand to a C string to fit the %s.
      std::printf("Pro_MOXA %s\n", PRO_MOXA_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace program_information
