#include "tools/CliOptions.h"

#include <cctype>

#include "common/ScheduleDates.h"

namespace vornel::cli {

namespace {

bool IsVolumeName(const std::string& text) {
  return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::optional<ProgramMode> ModeNamed(const std::string& name) {
  if (name == "fast") return ProgramMode::Fast;
  if (name == "depth") return ProgramMode::Depth;
  if (name == "intelligent") return ProgramMode::Intelligent;
  return std::nullopt;
}

ParseResult Fail(std::string error) { return ParseResult{std::nullopt, std::move(error)}; }

std::optional<common::ScheduleRepeat> RepeatNamed(const std::string& name) {
  if (name == "daily") return common::ScheduleRepeat::Daily;
  if (name == "weekly") return common::ScheduleRepeat::Weekly;
  if (name == "monthly") return common::ScheduleRepeat::Monthly;
  return std::nullopt;
}

// Exactly "YYYY-MM-DD HH:MM", a real minute.
std::optional<common::ScheduleStart> ParseStart(const std::string& text) {
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  const common::ScheduleStart start{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                    std::stoi(text.substr(8, 2)), std::stoi(text.substr(11, 2)),
                                    std::stoi(text.substr(14, 2))};
  if (!common::IsValidScheduleStart(start)) return std::nullopt;
  return start;
}

}  // namespace

const char* PassModeName(ProgramMode mode) {
  switch (mode) {
    case ProgramMode::Fast:
      return "fast";
    case ProgramMode::Depth:
      return "depth";
    case ProgramMode::Intelligent:
      return "intelligent";
    case ProgramMode::AnalyzeOnly:
      return "analyze";
    case ProgramMode::None:
      break;
  }
  return "?";
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CliOptions options;
  std::optional<Command> command;
  std::optional<ProgramMode> mode;
  bool onlyTargets = false;
  bool scheduleRemove = false, scheduleShow = false;
  // Options that a scheduled task cannot carry, as the user wrote them.
  std::vector<std::string> passOnlyOptions;

  // Options that take a value accept "--name value" and "--name=value".
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string arg = arguments[i];
    std::optional<std::string> inlineValue;
    if (!onlyTargets && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    auto flag = [&](bool& target) -> bool {
      if (inlineValue) return false;
      target = true;
      return true;
    };

    if (onlyTargets || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!command) {
        if (arg == "analyze" || arg == "analyse")
          command = Command::Analyze;
        else if (arg == "defrag")
          command = Command::Defrag;
        else if (arg == "volumes")
          command = Command::Volumes;
        else if (arg == "schedule")
          command = Command::Schedule;
        else if (arg == "help")
          command = Command::Help;
        else
          return Fail("unknown command '" + arg + "' (expected analyze, defrag, volumes or schedule)");
      } else {
        options.targets.push_back(arguments[i]);
      }
      continue;
    }
    if (arg == "--") {
      onlyTargets = true;
    } else if (arg == "-h" || arg == "--help") {
      command = Command::Help;
      break;
    } else if (arg == "--version") {
      command = Command::Version;
      break;
    } else if (arg == "--mode") {
      const auto v = value();
      if (!v) return Fail("--mode needs a value: fast, depth or intelligent");
      mode = ModeNamed(*v);
      if (!mode) return Fail("unknown mode '" + *v + "' (expected fast, depth or intelligent)");
    } else if (arg == "--drive") {
      passOnlyOptions.push_back(arg);
      const auto v = value();
      const size_t eq = v ? v->find('=') : std::string::npos;
      if (!v || eq == std::string::npos || !IsVolumeName(v->substr(0, eq)) || eq + 1 == v->size())
        return Fail("--drive needs X:=PATH, for example --drive E:=/tmp/disk.img");
      DriveSpec mount{v->substr(0, eq), v->substr(eq + 1)};
      mount.volume[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mount.volume[0])));
      for (const DriveSpec& earlier : options.drives)
        if (earlier.volume == mount.volume) return Fail("--drive " + mount.volume + " is given twice");
      options.drives.push_back(mount);
    } else if (arg == "--drives") {
      passOnlyOptions.push_back(arg);
      const auto v = value();
      if (!v || v->empty()) return Fail("--drives needs a folder");
      options.drivesFolder = *v;
    } else if (arg == "--history") {
      passOnlyOptions.push_back(arg);
      const auto v = value();
      if (!v || v->empty()) return Fail("--history needs a file");
      options.historyFile = *v;
    } else if (arg == "--report") {
      passOnlyOptions.push_back(arg);
      const auto v = value();
      if (!v || v->empty()) return Fail("--report needs a file");
      options.reportFile = *v;
    } else if (arg == "--map") {
      passOnlyOptions.push_back(arg);
      if (!flag(options.map)) return Fail("--map takes no value");
    } else if (arg == "--animate") {
      passOnlyOptions.push_back(arg);
      if (!flag(options.animate)) return Fail("--animate takes no value");
    } else if (arg == "--quiet" || arg == "-q") {
      if (!flag(options.quiet)) return Fail("--quiet takes no value");
    } else if (arg == "--json") {
      passOnlyOptions.push_back(arg);
      if (!flag(options.json)) return Fail("--json takes no value");
    } else if (arg == "--power-off") {
      passOnlyOptions.push_back(arg);
      if (!flag(options.powerOff)) return Fail("--power-off takes no value");
    } else if (arg == "--force") {
      if (!flag(options.force)) return Fail("--force takes no value");
    } else if (arg == "--at") {
      const auto v = value();
      if (!v) return Fail("--at needs a start: \"YYYY-MM-DD HH:MM\"");
      options.scheduleStart = ParseStart(*v);
      if (!options.scheduleStart) return Fail("--at '" + *v + "' is not a real start: use \"YYYY-MM-DD HH:MM\"");
    } else if (arg == "--remove") {
      if (!flag(scheduleRemove)) return Fail("--remove takes no value");
    } else if (arg == "--show") {
      if (!flag(scheduleShow)) return Fail("--show takes no value");
    } else {
      return Fail("unknown option '" + arguments[i] + "' (see vornel --help)");
    }
  }

  options.command = command.value_or(Command::Help);
  if (!command && !arguments.empty()) return Fail("no command given (expected analyze, defrag, volumes or schedule)");
  if (options.command != Command::Schedule && (scheduleRemove || scheduleShow || options.scheduleStart))
    return Fail(std::string(scheduleRemove ? "--remove" : scheduleShow ? "--show" : "--at") + " belongs to schedule");
  if (options.powerOff && options.command != Command::Defrag && options.command != Command::Schedule)
    return Fail("--power-off belongs to defrag: only a pass that moves files may end by powering off");
  if (options.force && options.command != Command::Defrag && options.command != Command::Schedule)
    return Fail("--force belongs to defrag: it lets a pass move files on a solid-state drive");
  switch (options.command) {
    case Command::Analyze:
      if (mode) return Fail("--mode belongs to defrag; analyze only analyses");
      options.mode = ProgramMode::AnalyzeOnly;
      break;
    case Command::Defrag:
      options.mode = mode.value_or(ProgramMode::Depth);
      break;
    case Command::Volumes:
      if (!options.targets.empty()) return Fail("volumes takes no targets");
      break;
    case Command::Schedule:
      if (!passOnlyOptions.empty())
        return Fail(passOnlyOptions.front() + " does not apply to schedule (it takes --at and --mode)");
      if (scheduleRemove && scheduleShow) return Fail("--remove and --show exclude each other");
      if (scheduleRemove || scheduleShow) {
        if (!options.targets.empty() || options.scheduleStart || mode || options.force)
          return Fail(std::string(scheduleRemove ? "--remove" : "--show") + " takes nothing else");
        options.scheduleAction = scheduleRemove ? ScheduleAction::Remove : ScheduleAction::Show;
        return ParseResult{options, ""};
      }
      // The first word after "schedule" is the repetition; the targets follow it.
      if (options.targets.empty()) return Fail("schedule needs daily, weekly or monthly (or --remove, --show)");
      if (const auto repeat = RepeatNamed(options.targets.front()))
        options.scheduleRepeat = *repeat;
      else
        return Fail("unknown repetition '" + options.targets.front() + "' (expected daily, weekly or monthly)");
      options.targets.erase(options.targets.begin());
      options.mode = mode.value_or(ProgramMode::Depth);
      if (options.targets.empty()) return Fail("no target given: name a volume (C:), a folder or a file");
      return ParseResult{options, ""};
    case Command::Help:
    case Command::Version:
      return ParseResult{options, ""};
  }
  if ((options.command == Command::Analyze || options.command == Command::Defrag) && options.targets.empty())
    return Fail("no target given: name a volume (C:), a folder or a file");
  if (options.drivesFolder && !options.drives.empty())
    return Fail("--drives and --drive exclude each other: --drive mounts only the images it names");
  return ParseResult{options, ""};
}

}  // namespace vornel::cli
