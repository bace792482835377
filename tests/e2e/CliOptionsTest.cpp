// The command line as the parser reads it: what each accepted line means, and the help written
// from the option definitions.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/CliOptions.h"
#include "tools/UsageText.h"

namespace vornel::cli {
namespace {

// Each case is one whole command line with the command, mode and targets the parser must produce,
// plus a name for failure messages.
struct ReadCase {
  const char* name;
  std::vector<std::string> args;
  Command command;
  ProgramMode mode;
  std::vector<std::string> targets;
};

TEST(CliOptionsParse, ReadsCommandsModesAndTargetsWhereverOptionsStand) {
  // Analyze, help and version leave the mode at AnalyzeOnly, and defrag without --mode gets Depth.
  for (const ReadCase& c : {
           ReadCase{"analyze", {"analyze", "C:"}, Command::Analyze, ProgramMode::AnalyzeOnly, {"C:"}},
           ReadCase{
               "british spelling", {"analyse", "C:", "D:"}, Command::Analyze, ProgramMode::AnalyzeOnly, {"C:", "D:"}},
           ReadCase{"defrag's default mode", {"defrag", "C:"}, Command::Defrag, ProgramMode::Depth, {"C:"}},
           ReadCase{"options before the command",
                    {"-q", "--mode=fast", "defrag", "C:"},
                    Command::Defrag,
                    ProgramMode::Fast,
                    {"C:"}},
           ReadCase{"options after the targets",
                    {"defrag", "C:", "--mode", "intelligent"},
                    Command::Defrag,
                    ProgramMode::Intelligent,
                    {"C:"}},
           // After "--" a word that looks like an option is a target, exactly as written.
           ReadCase{"targets after --",
                    {"defrag", "--", "-q", "--mode"},
                    Command::Defrag,
                    ProgramMode::Depth,
                    {"-q", "--mode"}},
           ReadCase{"help word", {"help"}, Command::Help, ProgramMode::AnalyzeOnly, {}},
           ReadCase{"nothing", {}, Command::Help, ProgramMode::AnalyzeOnly, {}},
           ReadCase{
               "help wins over errors", {"frobnicate", "--bogus", "-h"}, Command::Help, ProgramMode::AnalyzeOnly, {}},
           ReadCase{"version", {"--version", "--bogus"}, Command::Version, ProgramMode::AnalyzeOnly, {}},
           ReadCase{"schedule",
                    {"schedule", "weekly", "--mode", "fast", "C:", "D:\\Games\\"},
                    Command::Schedule,
                    ProgramMode::Fast,
                    {"C:", "D:\\Games\\"}},
       }) {
    // Every case here must parse, and on failure the parser's error text is shown beside the
    // case's name.
    const ParseResult parsed = ParseCommandLine(c.args);
    ASSERT_TRUE(parsed.options) << c.name << ": " << parsed.error;
    EXPECT_EQ(parsed.options->command, c.command) << c.name;
    EXPECT_EQ(parsed.options->mode, c.mode) << c.name;
    EXPECT_EQ(parsed.options->targets, c.targets) << c.name;
  }
}

TEST(CliOptionsParse, ReadsValuesAndFlags) {
  // Both value forms are read: the value as the next word, and the value after "=". In
  // "--drive=F:=/dev/sdb1" the volume is F: and the path is /dev/sdb1, and the volume "e:" comes
  // back upper-cased as "E:".
  const ParseResult parsed =
      ParseCommandLine({"defrag", "--drive", "e:=/tmp/a b.img", "--drive=F:=/dev/sdb1", "--history", "h.data",
                        "--report=r.html", "--map", "--animate", "--json", "--power-off", "--force", "-q", "E:"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const CliOptions& o = *parsed.options;
  ASSERT_EQ(o.drives.size(), 2u);
  EXPECT_EQ(o.drives[0].volume, "E:");
  EXPECT_EQ(o.drives[0].path, "/tmp/a b.img");
  EXPECT_EQ(o.drives[1].volume, "F:");
  EXPECT_EQ(o.drives[1].path, "/dev/sdb1");
  EXPECT_EQ(o.historyFile, "h.data");
  EXPECT_EQ(o.reportFile, "r.html");
  // No --drives was given, so the folder form stays off.
  EXPECT_FALSE(o.drivesFolder);
  EXPECT_TRUE(o.map && o.animate && o.json && o.powerOff && o.force && o.quiet);
  EXPECT_EQ(o.targets, std::vector<std::string>{"E:"});

  const ParseResult plain = ParseCommandLine({"analyze", "C:"});
  ASSERT_TRUE(plain.options);
  EXPECT_FALSE(plain.options->map || plain.options->json || plain.options->quiet || plain.options->force);
  // Without these options, the history and report files stay unset.
  EXPECT_FALSE(plain.options->historyFile || plain.options->reportFile);

  // The --at value holds a date and a time in one word, quoted on a shell. Its day field must come
  // back as 29, and "monthly" sets the repeat.
  const ParseResult at = ParseCommandLine({"schedule", "monthly", "--at", "2028-02-29 23:59", "C:"});
  ASSERT_TRUE(at.options) << at.error;
  ASSERT_TRUE(at.options->scheduleStart);
  EXPECT_EQ(at.options->scheduleStart->day, 29);
  EXPECT_EQ(at.options->scheduleRepeat, common::ScheduleRepeat::Monthly);
}

// Each option's line in --help comes from its definition: every option the parser knows is listed,
// in a layout that fits a terminal of 100 columns.
TEST(CliOptionsParse, ReadsThePassShapingQuantities) {
  const ParseResult defrag = ParseCommandLine(
      {"defrag", "--skip-fragments-over", "64M", "--time-limit=1h30m", "--if-fragmented-above", "12.5%", "C:"});
  ASSERT_TRUE(defrag.options) << defrag.error;
  // Sizes take a binary suffix, so 64M is 64 << 20, or 67,108,864 bytes.
  EXPECT_EQ(defrag.options->skipFragmentsOver, 64ull << 20);
  // The parts of a duration add up, so 1h30m is 3600 + 1800 = 5400 seconds.
  EXPECT_EQ(defrag.options->timeLimitSeconds, 5400);
  // Percentages are kept in hundredths, so 12.5% becomes 1250.
  EXPECT_EQ(defrag.options->ifFragmentedAbove, 1250u);

  const ParseResult schedule =
      ParseCommandLine({"schedule", "weekly", "--if-fragmented-above", "10", "--time-limit", "2h", "C:"});
  ASSERT_TRUE(schedule.options) << schedule.error;
  // The percent sign is optional, so 10 reads as 10% and is stored as 1000.
  EXPECT_EQ(schedule.options->ifFragmentedAbove, 1000u);
  EXPECT_EQ(schedule.options->timeLimitSeconds, 7200);
  // An option that is not given stays unset.
  EXPECT_FALSE(schedule.options->skipFragmentsOver);

  const ParseResult plain = ParseCommandLine({"defrag", "C:"});
  ASSERT_TRUE(plain.options);
  EXPECT_FALSE(plain.options->skipFragmentsOver || plain.options->timeLimitSeconds || plain.options->ifFragmentedAbove);
}

TEST(CliOptionsHelp, ListsEveryOptionTheParserKnows) {
  const std::string help = UsageText();
  // Each entry must start a line after four spaces and be followed by a space, or by a line end
  // when the name fills its column.
  for (const char* option :
       {"--mode MODE", "--drive X:=PATH", "--drives FOLDER", "--history FILE", "--map", "--animate", "--report FILE",
        "--skip-fragments-over SIZE", "--time-limit DURATION", "--if-fragmented-above PCT", "--power-off", "--force",
        "--at \"DATE TIME\"", "--remove", "--show", "--json", "-q, --quiet", "-h, --help", "--version"})
    // A name too long for its column has its description on the next line.
    EXPECT_TRUE(help.find("\n    " + std::string(option) + " ") != std::string::npos ||
                help.find("\n    " + std::string(option) + "\n") != std::string::npos)
        << option;
  std::istringstream lines(help);
  // No line of the help may pass 100 characters. size() counts bytes, so a non-ASCII character
  // counts more than once.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
  // A listed option the parser does not know would fail here.
  std::istringstream options(OptionsText());
  for (std::string line; std::getline(options, line);) {
    // Only lines that begin with four spaces and a dash are option entries.
    if (line.rfind("    -", 0) != 0) continue;
    // The name runs from column 4 to the first space or comma, so "    -q, --quiet" gives "-q" and
    // "    --mode MODE" gives "--mode".
    std::string name = line.substr(4, line.find_first_of(" ,", 4) - 4);
    // Help and version switch the command rather than being read as options, so parsing them tells
    // nothing about option names.
    if (name == "-h" || name == "--help" || name == "--version") continue;
    // An option that takes a value may take "C:" or fail for a missing value, and any error is
    // accepted except "unknown option".
    const ParseResult parsed = ParseCommandLine({"analyze", name, "C:"});
    EXPECT_TRUE(parsed.options || parsed.error.find("unknown option") == std::string::npos) << parsed.error;
  }
}

TEST(CliOptionsHelp, ListsTheExitStatusesInOrder) {
  const std::string help = UsageText();
  const size_t section = help.find("EXIT STATUS");
  ASSERT_NE(section, std::string::npos);
  size_t previous = section;
  // Each status must appear after the section heading and after the status before it, so 0 through
  // 4 stand in rising order.
  for (const char* status : {"\n    0  ", "\n    1  ", "\n    2  ", "\n    3  ", "\n    4  "}) {
    const size_t at = help.find(status, section);
    ASSERT_NE(at, std::string::npos) << status;
    EXPECT_GT(at, previous) << status;
    previous = at;
  }
  EXPECT_EQ(help.find("FAT volumes"), std::string::npos);
}

}  // namespace
}  // namespace vornel::cli
