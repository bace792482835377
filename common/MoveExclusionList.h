// The user's list of files a pass must not move (vornel's --exclude and --exclude-from; the desktop
// program may offer the same): collected here, handed to the library, which refuses those moves
// (VornelDrive_AddMoveExclusion). The library matches the patterns, with the path grammar every
// backend reads, so a pattern means the same wherever it is used.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/interface/Vornel.h"

namespace vornel::common {

struct PatternFile {
  std::vector<std::string> patterns;
  std::string error;  // set when the file could not be read; patterns is then empty
};

// One pattern a line; empty lines, lines of blanks and lines starting with '#' are skipped, a
// line's CR (a file written on Windows) and the UTF-8 byte order mark are dropped, and blanks around
// a pattern are kept (a name may begin or end with one). Only a regular file of at most 1 MiB is
// read: a pipe or a device would hold the pass, or feed it without end.
PatternFile ReadPatternFile(const std::filesystem::path& file);

// Replaces the library's exclusions with `patterns`. False, with *error saying why the library
// refused a pattern; the library then holds none. Inline, so that only the program that asks links
// the exports; the static library common/ does not.
inline bool SetMoveExclusions(const std::vector<std::string>& patterns, std::string* error) {
  VornelDrive_ClearMoveExclusions();
  for (const std::string& pattern : patterns) {
    if (VornelDrive_AddMoveExclusion(pattern.c_str()) == 1) continue;
    if (error) *error = VornelDrive_LastError();
    VornelDrive_ClearMoveExclusions();
    return false;
  }
  return true;
}

}  // namespace vornel::common
