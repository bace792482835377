#include "tools/CliOptions.h"

#include <cctype>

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
        else if (arg == "help")
          command = Command::Help;
        else
          return Fail("unknown command '" + arg + "' (expected analyze, defrag or volumes)");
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
      const auto v = value();
      if (!v || v->empty()) return Fail("--drives needs a folder");
      options.drivesFolder = *v;
    } else if (arg == "--history") {
      const auto v = value();
      if (!v || v->empty()) return Fail("--history needs a file");
      options.historyFile = *v;
    } else if (arg == "--report") {
      const auto v = value();
      if (!v || v->empty()) return Fail("--report needs a file");
      options.reportFile = *v;
    } else if (arg == "--map") {
      if (!flag(options.map)) return Fail("--map takes no value");
    } else if (arg == "--animate") {
      if (!flag(options.animate)) return Fail("--animate takes no value");
    } else if (arg == "--quiet" || arg == "-q") {
      if (!flag(options.quiet)) return Fail("--quiet takes no value");
    } else if (arg == "--json") {
      if (!flag(options.json)) return Fail("--json takes no value");
    } else {
      return Fail("unknown option '" + arguments[i] + "' (see vornel --help)");
    }
  }

  options.command = command.value_or(Command::Help);
  if (!command && !arguments.empty()) return Fail("no command given (expected analyze, defrag or volumes)");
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
