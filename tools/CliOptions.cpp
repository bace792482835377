/*
 * Turns the program's argument list into a CliOptions value or an error text. ParseCommandLine
 * first answers help and version outright. It then refuses flags written with a value, lets CLI11
 * fill a RawArguments from DefineOptions, and copies each raw value into the options after
 * checking it with the small helpers here. Last, it checks which options belong to which command
 * and fills the command's own fields: the mode, or the schedule's action, repetition and targets.
 * Every refusal goes through Fail, so a result holds either options or a message.
 */
#include "tools/CliOptions.h"

#include <cctype>

#include "common/QuantityText.h"
#include "common/ScheduleDates.h"
#include "tools/OptionDefinitions.h"

namespace vornel::cli {

namespace {

// True for one letter followed by a colon, as "E:" or "e:"; "EE:" fails the length check.
bool IsVolumeName(const std::string& text) {
  return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// Only the three pass modes can be named, so AnalyzeOnly comes only from the analyze command.
std::optional<ProgramMode> ModeNamed(const std::string& name) {
  if (name == "fast") return ProgramMode::Fast;
  if (name == "depth") return ProgramMode::Depth;
  if (name == "intelligent") return ProgramMode::Intelligent;
  return std::nullopt;
}

// A failed ParseResult has no options, which is how callers tell it from success.
ParseResult Fail(std::string error) { return ParseResult{std::nullopt, std::move(error)}; }

std::optional<common::ScheduleRepeat> RepeatNamed(const std::string& name) {
  if (name == "daily") return common::ScheduleRepeat::Daily;
  if (name == "weekly") return common::ScheduleRepeat::Weekly;
  if (name == "monthly") return common::ScheduleRepeat::Monthly;
  return std::nullopt;
}

// Exactly "YYYY-MM-DD HH:MM", a real minute.
std::optional<common::ScheduleStart> ParseStart(const std::string& text) {
  // The separators sit at fixed places, so a one-digit month or hour makes the text shorter than
  // 16 characters and is refused before any digit is read.
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  // Every other position must be a digit, so each std::stoi below reads only digits.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  const common::ScheduleStart start{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                    std::stoi(text.substr(8, 2)), std::stoi(text.substr(11, 2)),
                                    std::stoi(text.substr(14, 2))};
  // The digit check only bounds the fields; whether that month, day, hour and minute exist is left
  // to IsValidScheduleStart.
  if (!common::IsValidScheduleStart(start)) return std::nullopt;
  return start;
}

}  // namespace

// AnalyzeOnly reads as "analyze" here, a word ModeNamed does not accept.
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
  // None, or a value outside the enumerators, gives "?".
  return "?";
}

namespace {

// The message for an option written without its value.
std::string NeedsValue(const std::string& name) {
  // Options with a known form get an example of it; any other name gets the plain "needs a value".
  if (name == "--mode") return "--mode needs a value: fast, depth or intelligent";
  if (name == "--drive") return "--drive needs X:=PATH, for example --drive E:=/tmp/disk.img";
  if (name == "--drives") return "--drives needs a folder";
  if (name == "--history" || name == "--report") return name + " needs a file";
  if (name == "--exclude") return "--exclude needs a pattern";
  if (name == "--exclude-from") return "--exclude-from needs a file";
  if (name == "--skip-fragments-over") return "--skip-fragments-over needs a size, for example 64M";
  if (name == "--time-limit") return "--time-limit needs a duration, for example 30m or 2h";
  if (name == "--if-fragmented-above") return "--if-fragmented-above needs a percentage, for example 10";
  if (name == "--at") return "--at needs a start: \"YYYY-MM-DD HH:MM\"";
  return name + " needs a value";
}

// CLI11's errors in this program's words. Its messages name the option first: "NAME: ...".
std::string ParseErrorText(const CLI::ParseError& error) {
  const std::string text = error.what();
  // With no colon, find gives npos and substr keeps the whole text, so name is then the full
  // message.
  const std::string name = text.substr(0, text.find(':'));
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    // Only argument-count mismatches are reworded, found by the words in CLI11's message: a
    // missing value gets the NeedsValue text, a repeated single-use option gets "is given more
    // than once". Other errors pass through unchanged.
    if (text.find("missing") != std::string::npos) return NeedsValue(name);
    if (text.find("At Most") != std::string::npos) return name + " is given more than once";
  }
  return text;
}

// "--map=yes" would be read as true and "--map=no" as false; a flag is either written or not.
std::optional<std::string> FlagWithValue(const CLI::App& app, const std::vector<std::string>& arguments) {
  for (const std::string& arg : arguments) {
    // Arguments after "--" are not options, so the scan stops there.
    if (arg == "--") break;
    const size_t eq = arg.find('=');
    // Only long options written with "=" are looked at; "--map" alone or a positional "a=b"
    // passes.
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) continue;
    const std::string name = arg.substr(0, eq);
    // check_name matches any of an option's names, so a flag is refused with a value whichever
    // spelling is used.
    for (const CLI::Option* option : app.get_options())
      if (option->get_expected_min() == 0 && option->check_name(name)) return name + " takes no value";
  }
  return std::nullopt;
}

std::optional<Command> CommandNamed(const std::string& word) {
  if (word == "analyze" || word == "analyse") return Command::Analyze;
  if (word == "defrag") return Command::Defrag;
  if (word == "volumes") return Command::Volumes;
  if (word == "schedule") return Command::Schedule;
  if (word == "help") return Command::Help;
  return std::nullopt;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CliOptions options;
  // --help and --version answer whatever else the line holds, unless they come after "--".
  for (const std::string& arg : arguments) {
    if (arg == "--") break;
    // Help is a fresh CliOptions' default command, so returning it unchanged asks for help;
    // nothing else on the line is checked.
    if (arg == "-h" || arg == "--help") return ParseResult{options, ""};
    if (arg == "--version") {
      options.command = Command::Version;
      return ParseResult{options, ""};
    }
  }

  CLI::App app;
  RawArguments raw;
  DefineOptions(app, raw);
  // Runs before app.parse, so a flag with a value gets this message even when the line holds other
  // errors.
  if (const auto refusal = FlagWithValue(app, arguments)) return Fail(*refusal);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return Fail(ParseErrorText(error));
  }
  // Arguments CLI11 did not claim are unknown options; a leftover "--" is the only one let
  // through.
  for (const std::string& extra : app.remaining())
    if (extra != "--") return Fail("unknown option '" + extra + "' (see vornel --help)");

  std::optional<Command> command;
  if (!raw.words.empty()) {
    command = CommandNamed(raw.words.front());
    if (!command)
      return Fail("unknown command '" + raw.words.front() + "' (expected analyze, defrag, volumes or schedule)");
    // The first word is the command and the rest are targets; for schedule the first target is
    // later read as the repetition.
    options.targets.assign(raw.words.begin() + 1, raw.words.end());
  }
  const auto given = [&app](const char* name) { return app.count(name) > 0; };
  std::optional<ProgramMode> mode;
  if (given("--mode")) {
    mode = ModeNamed(raw.mode);
    if (!mode) return Fail("unknown mode '" + raw.mode + "' (expected fast, depth or intelligent)");
  }
  for (const std::string& value : raw.drives) {
    const size_t eq = value.find('=');
    // For "e:=/tmp/disk.img", eq is 2, "e:" passes IsVolumeName and the path is "/tmp/disk.img".
    // "E:=" with nothing after the sign, or "E=/x", gets the usage text.
    if (eq == std::string::npos || !IsVolumeName(value.substr(0, eq)) || eq + 1 == value.size())
      return Fail(NeedsValue("--drive"));
    DriveSpec mount{value.substr(0, eq), value.substr(eq + 1)};
    // The letter is upper-cased so "e:" and "E:" count as one volume in the duplicate check below.
    mount.volume[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mount.volume[0])));
    for (const DriveSpec& earlier : options.drives)
      if (earlier.volume == mount.volume) return Fail("--drive " + mount.volume + " is given twice");
    options.drives.push_back(mount);
  }
  // An option given with an empty value is refused. Only options that were given are copied, so
  // the optional fields otherwise stay empty.
  if (given("--drives") && raw.drivesFolder.empty()) return Fail(NeedsValue("--drives"));
  if (given("--history") && raw.historyFile.empty()) return Fail(NeedsValue("--history"));
  if (given("--report") && raw.reportFile.empty()) return Fail(NeedsValue("--report"));
  if (given("--drives")) options.drivesFolder = raw.drivesFolder;
  if (given("--history")) options.historyFile = raw.historyFile;
  if (given("--report")) options.reportFile = raw.reportFile;
  if (given("--at")) {
    options.scheduleStart = ParseStart(raw.at);
    if (!options.scheduleStart) return Fail("--at '" + raw.at + "' is not a real start: use \"YYYY-MM-DD HH:MM\"");
  }
  options.map = raw.map;
  options.animate = raw.animate;
  options.quiet = raw.quiet;
  options.json = raw.json;
  options.powerOff = raw.powerOff;
  options.force = raw.force;
  options.dryRun = raw.dryRun;
  // Empty patterns and file names are refused; the lists keep the order given.
  for (const std::string& pattern : raw.excludes)
    if (pattern.empty()) return Fail("--exclude needs a pattern");
  for (const std::string& file : raw.excludeFiles)
    if (file.empty()) return Fail("--exclude-from needs a file");
  options.exclusions = raw.excludes;
  if (given("--skip-fragments-over")) {
    options.skipFragmentsOver = common::ParseByteSize(raw.skipFragmentsOver);
    if (!options.skipFragmentsOver)
      return Fail("--skip-fragments-over '" + raw.skipFragmentsOver +
                  "' is not a size: use a whole number above 0 with K, M, G or T, for example 64M");
  }
  if (given("--time-limit")) {
    options.timeLimitSeconds = common::ParseDurationSeconds(raw.timeLimit);
    if (!options.timeLimitSeconds)
      return Fail("--time-limit '" + raw.timeLimit +
                  "' is not a duration: use hours, minutes and seconds, for example 30m, 2h or 1h30m (above 0, at "
                  "most 2400h)");
  }
  if (given("--if-fragmented-above")) {
    options.ifFragmentedAbove = common::ParsePercentHundredths(raw.ifFragmentedAbove);
    if (!options.ifFragmentedAbove)
      return Fail("--if-fragmented-above '" + raw.ifFragmentedAbove +
                  "' is not a percentage: use a number from 0 to 100, for example 10 or 12.5");
  }
  options.exclusionFiles = raw.excludeFiles;
  // Kept aside because the schedule action can be decided only once the command is known.
  const bool scheduleRemove = raw.remove, scheduleShow = raw.show;
  std::vector<std::string> passOnlyOptions;
  // The names from PassOnlyOptions that were given; the schedule case refuses the first of them.
  for (const std::string& name : PassOnlyOptions())
    if (app.count(name) > 0) passOnlyOptions.push_back(name);

  options.command = command.value_or(Command::Help);
  // An empty line asks for help, but a line of options alone, such as "--map", is refused.
  if (!command && !arguments.empty()) return Fail("no command given (expected analyze, defrag, volumes or schedule)");
  // When several schedule options reach another command, the message names --remove first, then
  // --show, then --at.
  if (options.command != Command::Schedule && (scheduleRemove || scheduleShow || options.scheduleStart))
    return Fail(std::string(scheduleRemove ? "--remove" : scheduleShow ? "--show" : "--at") + " belongs to schedule");
  // These checks run in order, so the first misplaced option found is the one reported.
  if (options.powerOff && options.command != Command::Defrag && options.command != Command::Schedule)
    return Fail("--power-off belongs to defrag: only a pass that moves files may end by powering off");
  if ((given("--exclude") || given("--exclude-from")) && options.command == Command::Analyze)
    return Fail(std::string(given("--exclude") ? "--exclude" : "--exclude-from") +
                " belongs to defrag: analyze moves nothing");
  for (const char* name : {"--skip-fragments-over", "--time-limit", "--if-fragmented-above"})
    if (given(name) && options.command != Command::Defrag && options.command != Command::Schedule)
      return Fail(std::string(name) + " belongs to defrag and schedule: it shapes a pass that moves files");
  if (options.dryRun && options.command != Command::Defrag && options.command != Command::Schedule)
    return Fail("--dry-run belongs to defrag: analyze moves nothing to show");
  if (options.force && options.command != Command::Defrag && options.command != Command::Schedule)
    return Fail("--force belongs to defrag: it lets a pass move files on a solid-state drive");
  // Schedule, Help and Version return inside the switch, so the checks after it apply only to
  // analyze, defrag and volumes.
  switch (options.command) {
    case Command::Analyze:
      if (mode) return Fail("--mode belongs to defrag; analyze only analyses");
      options.mode = ProgramMode::AnalyzeOnly;
      break;
    case Command::Defrag:
      // Defrag without --mode runs in depth mode, as schedule does below.
      options.mode = mode.value_or(ProgramMode::Depth);
      break;
    case Command::Volumes:
      if (!options.targets.empty()) return Fail("volumes takes no targets");
      break;
    case Command::Schedule:
      if (!passOnlyOptions.empty())
        return Fail(
            passOnlyOptions.front() +
            " does not apply to schedule (it takes --at, --mode, --force, --skip-fragments-over, --time-limit and "
            "--if-fragmented-above)");
      if (scheduleRemove && scheduleShow) return Fail("--remove and --show exclude each other");
      // Remove and show act on the existing task, so any target, start or pass setting given with
      // them is refused and no repetition is read.
      if (scheduleRemove || scheduleShow) {
        if (!options.targets.empty() || options.scheduleStart || mode || options.force || options.skipFragmentsOver ||
            options.timeLimitSeconds || options.ifFragmentedAbove)
          return Fail(std::string(scheduleRemove ? "--remove" : "--show") + " takes nothing else");
        options.scheduleAction = scheduleRemove ? ScheduleAction::Remove : ScheduleAction::Show;
        return ParseResult{options, ""};
      }
      // The first word after "schedule" is the repetition; the targets follow it.
      if (options.targets.empty()) return Fail("schedule needs daily, weekly or monthly (or --remove, --show)");
      // For "schedule weekly C: D:", the targets {"weekly", "C:", "D:"} give Weekly, and the erase
      // below leaves {"C:", "D:"}.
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
  // Volumes takes no targets, so only analyze and defrag need one.
  if ((options.command == Command::Analyze || options.command == Command::Defrag) && options.targets.empty())
    return Fail("no target given: name a volume (C:), a folder or a file");
  // drivesFolder is set only when --drives was given, so the two options are refused together.
  if (options.drivesFolder && !options.drives.empty())
    return Fail("--drives and --drive exclude each other: --drive mounts only the images it names");
  return ParseResult{options, ""};
}

}  // namespace vornel::cli
