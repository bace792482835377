// The command line, parsed into what the program should do. Parsing only: nothing is checked
// against the volumes here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ProgramMode.h"
#include "common/TaskScheduler.h"

namespace vornel::cli {

enum class Command { Analyze, Defrag, Volumes, Schedule, Help, Version };

// What `vornel schedule` does with the command-line program's own scheduled task.
enum class ScheduleAction { Add, Remove, Show };

using common::ProgramMode;

const char* PassModeName(ProgramMode mode);

struct DriveSpec {
  std::string volume;  // "E:"
  std::string path;    // image file or block device
};

struct CliOptions {
  Command command = Command::Help;
  ProgramMode mode = ProgramMode::AnalyzeOnly;
  std::vector<std::string> targets;
  std::vector<DriveSpec> drives;            // --drive; when empty, the drives folder is mounted
  std::optional<std::string> drivesFolder;  // --drives
  std::optional<std::string> historyFile;   // --history
  std::optional<std::string> reportFile;    // --report
  bool map = false;
  bool animate = false;  // --animate: keep the library's map pacing (made for the desktop program's live map)
  bool quiet = false;
  bool json = false;
  bool powerOff = false;  // --power-off: defrag asks the system to power off after a pass not stopped
  bool force = false;     // --force: defrag a volume on a solid-state drive all the same
  bool dryRun = false;    // --dry-run: the pass runs on a memory copy of the volumes' layout
  // --exclude and the lines of --exclude-from, in order: files the pass must not move.
  std::vector<std::string> exclusions;
  std::vector<std::string> exclusionFiles;         // --exclude-from, read when the pass starts
  std::optional<std::uint64_t> skipFragmentsOver;  // --skip-fragments-over, in bytes
  std::optional<std::int64_t> timeLimitSeconds;    // --time-limit
  std::optional<std::uint32_t> ifFragmentedAbove;  // --if-fragmented-above, in hundredths of a percent
  ScheduleAction scheduleAction = ScheduleAction::Add;
  common::ScheduleRepeat scheduleRepeat = common::ScheduleRepeat::Weekly;
  std::optional<common::ScheduleStart> scheduleStart;  // --at; now when absent
};

struct ParseResult {
  std::optional<CliOptions> options;
  std::string error;  // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace vornel::cli
