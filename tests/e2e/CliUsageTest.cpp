// Usage errors end with status 2 and one clear line, before anything is mounted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* expected;  // in stdout for status 0, in the first stderr line otherwise
};

// A line the parser wrongly accepted could go on to schedule a task: the user's scheduler is kept out
// by a stand-in systemctl first on PATH and a configuration folder of the test's own, and no case may
// reach either.
class CliUsage : public CliFixture, public ::testing::WithParamInterface<UsageCase> {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(folder_ + "/bin");
    const std::string systemctl = folder_ + "/bin/systemctl";
    std::ofstream(systemctl) << "#!/bin/sh\necho \"$*\" >> '" << folder_ << "/systemctl-calls'\nexit 1\n";
    std::filesystem::permissions(systemctl, std::filesystem::perms::owner_all);
    savedPath_ = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (folder_ + "/bin:" + savedPath_).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    if (!savedPath_.empty()) setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    CliFixture::TearDown();
  }
  bool SchedulerReached() const {
    return std::filesystem::exists(folder_ + "/systemctl-calls") || std::filesystem::exists(folder_ + "/config");
  }

  std::string savedPath_;
};

TEST_P(CliUsage, AnswersOrRefuses) {
  const UsageCase& c = GetParam();
  const CliResult r = Run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_FALSE(SchedulerReached()) << "a usage case went on to the scheduler";
  if (c.exitCode == 0) {
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  } else {
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("vornel: error: ", 0), 0u) << r.err;
    EXPECT_NE(first.find(c.expected), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, 0, "SYNOPSIS"}, UsageCase{"HelpCommand", {"help"}, 0, "EXIT STATUS"},
        UsageCase{"NoArguments", {}, 0, "SYNOPSIS"}, UsageCase{"Version", {"--version"}, 0, "vornel "},
        UsageCase{"UnknownCommand", {"frobnicate", "C:"}, 2, "unknown command 'frobnicate'"},
        UsageCase{"NoTarget", {"defrag"}, 2, "no target given"},
        UsageCase{"UnknownMode", {"defrag", "--mode", "turbo", "C:"}, 2, "unknown mode 'turbo'"},
        UsageCase{"ModeWithoutValue", {"defrag", "C:", "--mode"}, 2, "--mode needs a value"},
        UsageCase{"ModeForAnalyze", {"analyze", "--mode", "fast", "C:"}, 2, "--mode belongs to defrag"},
        UsageCase{"UnknownOption", {"analyze", "--bogus", "C:"}, 2, "unknown option '--bogus'"},
        UsageCase{"BadDriveSpec", {"analyze", "--drive", "E:", "E:"}, 2, "--drive needs X:=PATH"},
        UsageCase{"DriveTwice", {"analyze", "--drive", "E:=a", "--drive", "e:=b", "E:"}, 2, "given twice"},
        UsageCase{"FlagWithValue", {"analyze", "--map=yes", "C:"}, 2, "--map takes no value"},
        UsageCase{"HelpNamesAnimate", {"--help"}, 0, "--animate          keep the library's pauses"},
        UsageCase{"AnimateWithValue", {"defrag", "--animate=1", "C:"}, 2, "--animate takes no value"},
        UsageCase{"VolumesWithTargets", {"volumes", "C:"}, 2, "volumes takes no targets"},
        UsageCase{"HelpNamesSchedule", {"--help"}, 0, "vornel schedule --remove | --show"},
        UsageCase{"HelpNamesPowerOff", {"--help"}, 0, "--power-off"},
        UsageCase{"PowerOffForAnalyze", {"analyze", "--power-off", "C:"}, 2, "--power-off belongs to defrag"},
        UsageCase{"HelpNamesForce", {"--help"}, 0, "--force            defrag: defragment a volume on a solid-state"},
        UsageCase{"ForceForAnalyze", {"analyze", "--force", "C:"}, 2, "--force belongs to defrag"},
        UsageCase{"ForceWithValue", {"defrag", "--force=yes", "C:"}, 2, "--force takes no value"},
        UsageCase{"ScheduleWithoutRepeat",
                  {"schedule", "--at", "2027-01-01 02:00"},
                  2,
                  "schedule needs daily, weekly or monthly"},
        UsageCase{"ScheduleUnknownRepeat", {"schedule", "hourly", "C:"}, 2, "unknown repetition 'hourly'"},
        UsageCase{"ScheduleWithoutTarget", {"schedule", "daily"}, 2, "no target given"},
        UsageCase{"ScheduleNoRealDay",
                  {"schedule", "monthly", "--at", "2027-02-29 02:00", "C:"},
                  2,
                  "--at '2027-02-29 02:00' is not a real start"},
        UsageCase{"ScheduleBadTime", {"schedule", "daily", "--at", "2027-01-01 2:00", "C:"}, 2, "is not a real start"},
        UsageCase{"AtOutsideSchedule", {"defrag", "--at", "2027-01-01 02:00", "C:"}, 2, "--at belongs to schedule"},
        UsageCase{"RemoveWithTargets", {"schedule", "--remove", "C:"}, 2, "--remove takes nothing else"},
        UsageCase{"RemoveAndShow", {"schedule", "--remove", "--show"}, 2, "exclude each other"},
        UsageCase{"ScheduleWithDrive",
                  {"schedule", "daily", "--drive", "E:=x.img", "E:"},
                  2,
                  "--drive does not apply to schedule"},
        UsageCase{"ScheduleWithPowerOff",
                  {"schedule", "daily", "--power-off", "C:"},
                  2,
                  "--power-off does not apply to schedule"},
        UsageCase{"HelpNamesEveryFileSystem", {"--help"}, 0, "defragment FAT, exFAT and NTFS volumes"},
        UsageCase{"VersionAfterACommand", {"defrag", "C:", "--version"}, 0, "vornel "},
        UsageCase{
            "ModeTwice", {"defrag", "--mode", "fast", "--mode", "depth", "C:"}, 2, "--mode is given more than once"},
        UsageCase{"UnknownShortOption", {"analyze", "-x", "C:"}, 2, "unknown option '-x'"},
        UsageCase{"UnknownOptionWithValue", {"analyze", "--bogus=1", "C:"}, 2, "unknown option '--bogus=1'"},
        UsageCase{"DriveWithoutValue", {"analyze", "E:", "--drive"}, 2, "--drive needs X:=PATH"},
        UsageCase{"DriveWithoutPath", {"analyze", "--drive=E:=", "E:"}, 2, "--drive needs X:=PATH"},
        UsageCase{"EmptyDrivesFolder", {"analyze", "C:", "--drives", ""}, 2, "--drives needs a folder"},
        UsageCase{"ReportWithoutFile", {"analyze", "C:", "--report"}, 2, "--report needs a file"},
        UsageCase{"QuietWithValue", {"analyze", "-q", "--quiet=1", "C:"}, 2, "--quiet takes no value"},
        UsageCase{"OptionsWithoutCommand", {"--quiet"}, 2, "no command given"},
        UsageCase{"OptionAfterDoubleDashIsATarget", {"volumes", "--", "--quiet"}, 2, "volumes takes no targets"},
        UsageCase{"ExcludeForAnalyze", {"analyze", "--exclude", "*.iso", "C:"}, 2, "--exclude belongs to defrag"},
        UsageCase{"ExcludeWithoutPattern", {"defrag", "C:", "--exclude"}, 2, "--exclude needs a pattern"},
        UsageCase{"ExcludeNamingNothing", {"defrag", "--exclude", "a\\..\\b", "C:"}, 2, "--exclude refused"},
        UsageCase{"ExcludeRelativeToAFolder", {"defrag", "--exclude", "E:name", "C:"}, 2, "is not a path"},
        UsageCase{"ExcludeFromMissingFile",
                  {"defrag", "--exclude-from", "/nonexistent/list.txt", "C:"},
                  2,
                  "--exclude-from refused: not a file"},
        UsageCase{"ExcludeFromADevice", {"defrag", "--exclude-from", "/dev/zero", "C:"}, 2, "not a file"},
        UsageCase{"ScheduleWithExclude",
                  {"schedule", "daily", "--exclude", "*.iso", "C:"},
                  2,
                  "--exclude does not apply to schedule"},
        UsageCase{"SkipFragmentsWithoutSize",
                  {"defrag", "C:", "--skip-fragments-over"},
                  2,
                  "--skip-fragments-over needs a size, for example 64M"},
        UsageCase{"SkipFragmentsNotASize",
                  {"defrag", "--skip-fragments-over", "64Q", "C:"},
                  2,
                  "--skip-fragments-over '64Q' is not a size"},
        UsageCase{"SkipFragmentsZero", {"defrag", "--skip-fragments-over=0", "C:"}, 2, "above 0"},
        UsageCase{"SkipFragmentsFraction", {"defrag", "--skip-fragments-over", "1.5G", "C:"}, 2, "is not a size"},
        UsageCase{"SkipFragmentsForAnalyze",
                  {"analyze", "--skip-fragments-over", "64M", "C:"},
                  2,
                  "--skip-fragments-over belongs to defrag and schedule"},
        UsageCase{"SkipFragmentsTwice",
                  {"defrag", "--skip-fragments-over", "1M", "--skip-fragments-over", "2M", "C:"},
                  2,
                  "--skip-fragments-over is given more than once"},
        UsageCase{"TimeLimitWithoutDuration",
                  {"defrag", "C:", "--time-limit"},
                  2,
                  "--time-limit needs a duration, for example 30m or 2h"},
        UsageCase{
            "TimeLimitWithoutUnit", {"defrag", "--time-limit", "30", "C:"}, 2, "--time-limit '30' is not a duration"},
        UsageCase{"TimeLimitZero", {"defrag", "--time-limit", "0m", "C:"}, 2, "is not a duration"},
        UsageCase{"TimeLimitNegative", {"defrag", "--time-limit=-5m", "C:"}, 2, "is not a duration"},
        UsageCase{"TimeLimitTooLong", {"defrag", "--time-limit", "2401h", "C:"}, 2, "at most 2400h"},
        UsageCase{
            "TimeLimitForVolumes", {"volumes", "--time-limit", "1h"}, 2, "--time-limit belongs to defrag and schedule"},
        UsageCase{"ConditionWithoutValue",
                  {"schedule", "daily", "C:", "--if-fragmented-above"},
                  2,
                  "--if-fragmented-above needs a percentage"},
        UsageCase{"ConditionAboveHundred",
                  {"schedule", "daily", "--if-fragmented-above", "101", "C:"},
                  2,
                  "--if-fragmented-above '101' is not a percentage"},
        UsageCase{"ConditionNotANumber", {"defrag", "--if-fragmented-above", "ten", "C:"}, 2, "is not a percentage"},
        UsageCase{"ConditionForAnalyze",
                  {"analyze", "--if-fragmented-above", "10", "C:"},
                  2,
                  "--if-fragmented-above belongs to defrag and schedule"},
        UsageCase{"ConditionWithRemove",
                  {"schedule", "--remove", "--if-fragmented-above", "10"},
                  2,
                  "--remove takes nothing else"},
        UsageCase{"DryRunForAnalyze", {"analyze", "--dry-run", "C:"}, 2, "--dry-run belongs to defrag"},
        UsageCase{"DryRunWithValue", {"defrag", "--dry-run=no", "C:"}, 2, "--dry-run takes no value"},
        UsageCase{
            "DryRunScheduled", {"schedule", "daily", "--dry-run", "C:"}, 2, "--dry-run does not apply to schedule"},
        UsageCase{"HelpSaysHowTheConditionIsMeasured", {"--help"}, 0, "analysed, folders not counted"},
        UsageCase{"HelpNamesTheTimeLimit", {"--help"}, 0, "--time-limit DURATION"},
        UsageCase{"DrivesAndDrive",
                  {"analyze", "--drives", "d", "--drive", "E:=x.img", "E:"},
                  2,
                  "--drives and --drive exclude each other"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornel::testing
