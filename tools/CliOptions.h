// The command line, parsed into what the program should do. Parsing only: nothing is checked
// against the volumes here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vornel::cli {

enum class Command { Analyze, Defrag, Volumes, Help, Version };

// The library's modes, plus the program-side choice between them.
enum class PassMode { Fast = 0, Depth = 1, Intelligent = 2, AnalyzeOnly = 3 };

const char* PassModeName(PassMode mode);

struct DriveSpec {
  std::string volume;  // "E:"
  std::string path;    // image file or block device
};

struct CliOptions {
  Command command = Command::Help;
  PassMode mode = PassMode::AnalyzeOnly;
  std::vector<std::string> targets;
  std::vector<DriveSpec> drives;            // --drive; when empty, the drives folder is mounted
  std::optional<std::string> drivesFolder;  // --drives
  std::optional<std::string> historyFile;   // --history
  std::optional<std::string> reportFile;    // --report
  bool map = false;
  bool animate = false;  // --animate: keep the library's map pacing (made for the desktop program's live map)
  bool quiet = false;
  bool json = false;
};

struct ParseResult {
  std::optional<CliOptions> options;
  std::string error;  // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace vornel::cli
