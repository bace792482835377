// Where the programs keep their files: the history, the drives folder, the desktop program's
// settings and the single-instance lock.
//
// A program folder marked portable (the file kPortableMarkerName beside the programs; every build
// folder and the portable zip carry it) keeps them beside the programs, as they always were. Any
// other folder is an installed one (/usr/bin, C:\Program Files\...), which a normal user cannot
// write to: the files then go to the user's own folders, the XDG ones off Windows and
// %LOCALAPPDATA% on Windows. The choice is worked out here from plain inputs, so that every case is
// tested on any system; ProgramPathsFor() reads those inputs from the running process.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/HistoryFile.h"

namespace vornel::common {

// Beside the programs, it keeps their files there. Its text says so to whoever finds it.
inline constexpr const char* kPortableMarkerName = "vornel-portable.txt";

enum class PathSystem { Posix, Windows };

struct ProgramPaths {
  bool portable = true;
  std::filesystem::path dataFolder;      // the history file and drives/
  std::filesystem::path settingsFolder;  // the desktop program's settings
  std::filesystem::path lockFolder;      // the single-instance lock file; empty on Windows (a named mutex)

  std::filesystem::path HistoryFile() const { return dataFolder / kHistoryFileName; }
  std::filesystem::path DrivesFolder() const { return dataFolder / "drives"; }
};

struct PathInputs {
  PathSystem system = PathSystem::Posix;
  std::filesystem::path programFolder;
  bool portableMarker = false;
  // The environment variable's value, empty when unset.
  std::function<std::filesystem::path(const char* name)> variable;
  // Off Windows: the home folder of the user's password entry (used when HOME is unset or not
  // absolute), and /run/user/UID when it exists and belongs to the user (else empty), the runtime
  // folder when XDG_RUNTIME_DIR is unset, as after `su -`.
  std::filesystem::path passwordHome;
  std::filesystem::path userRuntimeFolder;
};

ProgramPaths ResolveProgramPaths(const PathInputs& inputs);

// The paths of the running program, whose file lies in `programFolder`.
ProgramPaths ProgramPathsFor(const std::filesystem::path& programFolder);

// Makes the folders the program writes into (data, settings, lock; only the user may enter the ones
// it makes). Beside a portable program nothing is made. False with the reason when one cannot be.
bool MakeProgramFolders(const ProgramPaths& paths, std::string* why);

// "history: ...", "drives: ...", "settings: ...", "lock: ..." one a line, led by the layout's name.
std::string DescribeProgramPaths(const ProgramPaths& paths);

}  // namespace vornel::common
