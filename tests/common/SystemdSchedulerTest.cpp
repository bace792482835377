// Scheduled tasks as systemd user timers, checked with systemd's own tools against a temporary
// configuration folder. systemctl is a stand-in that records its arguments: no user manager is
// ever touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/ScheduleDates.h"
#include "common/posix/ChildProgram.h"
#include "common/posix/SystemdTaskScheduler.h"
#include "common/posix/SystemdUnits.h"
#include "tests/support/SystemdUnitReading.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;
using vornel::testing::ExecCommand;
using vornel::testing::NextElapses;
using vornel::testing::UnitValues;

// Opened in binary mode so the script's "\n" line ends are written as they are; the mode gives the
// owner everything, the group read and run, others nothing.
void WriteExecutable(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A missing file reads as "", which SystemctlCalls relies on when nothing has called systemctl
// yet.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// How the scheduler asks whether the user manager loaded the task's units.
const std::string kShow = "--user show --property=LoadState --value MOXA_Defrag.service MOXA_Defrag.timer\n";

class SystemdScheduler : public ::testing::Test {
 protected:
  // Each test gets its own folder named after it, cleared first so files left by an earlier run
  // never count.
  void SetUp() override {
    folder_ =
        fs::path(VORNEL_TEST_TMP_ROOT) / "common" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    // A configuration folder whose path needs quoting, as a home folder may.
    configHome_ = folder_ / "config home";
    fs::create_directories(configHome_);
    // systemd-analyze verify --user needs a runtime folder, and reads %E from XDG_CONFIG_HOME. The
    // folder's path is short: the system's own user units put socket paths in it.
    char runtime[] = "/tmp/vornel-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    runtime_ = runtime;
    // Overwrites any value the test run inherited, so systemd-analyze and the scheduler see only
    // this test's folders.
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    // The expected elapses in the tables are read as UTC.
    setenv("TZ", "UTC", 1);
    systemctl_ = folder_ / "systemctl";
    // The default answer: every call succeeds and "show" reports both units loaded.
    SystemctlAnswers(0, "");
    program_ = folder_ / "Pro_MOXA";
    // A program that only exits 0, so a scheduled start of it always succeeds.
    WriteExecutable(program_, "#!/bin/sh\nexit 0\n");
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder_);
    // runtime_ stays empty when mkdtemp failed and the ASSERT left SetUp early.
    if (!runtime_.empty()) fs::remove_all(runtime_);
  }

  // The stand-in systemctl: records one line of arguments per call, answers "show" with
  // `loadState` for each of the two units asked about, prints `message` to its error stream and
  // exits with `status`.
  void SystemctlAnswers(int status, const std::string& message, const std::string& loadState = "loaded") {
    // "$2" is tested because "$1" is always "--user". For "show" the script prints the load state
    // twice with a blank line between, one block per unit. message and loadState sit inside single
    // quotes unescaped, so callers pass text without a single quote.
    WriteExecutable(systemctl_, "#!/bin/sh\necho \"$*\" >> '" + (folder_ / "systemctl-calls").string() +
                                    "'\nif [ \"$2\" = show ]; then printf '" + loadState + "\\n\\n" + loadState +
                                    "\\n'; fi\necho '" + message + "' >&2\nexit " + std::to_string(status) + "\n");
  }
  // One line per call, in call order, joined with "\n".
  std::string SystemctlCalls() const { return ReadWhole(folder_ / "systemctl-calls"); }
  // Later checks then see only the calls made after this point.
  void ForgetSystemctlCalls() const { fs::remove(folder_ / "systemctl-calls"); }

  // Each scheduler made here writes under the same configuration folder and calls the same
  // recording systemctl, so tasks added by one are seen by the next.
  SystemdTaskScheduler Scheduler() const { return SystemdTaskScheduler({configHome_.string(), systemctl_.string()}); }
  // The folder the scheduler writes units into, below the configuration home.
  fs::path Unit(const std::string& name) const { return configHome_ / "systemd/user" / name; }

  // systemd-analyze verify on the task's units: its exit status, and what it says about them (the
  // machine's other user units may draw remarks of their own).
  ChildOutcome Verify(const std::string& task) const {
    // Both units are verified together, since the timer names the service it starts.
    ChildOutcome outcome = RunChildProgram(
        VORNEL_SYSTEMD_ANALYZE, {"verify", "--user", Unit(task + ".timer").string(), Unit(task + ".service").string()});
    std::istringstream lines(outcome.output);
    std::string aboutTask;
    // Only lines that name the task are kept, so an empty output means systemd had no remark about
    // this task's units.
    for (std::string line; std::getline(lines, line);)
      if (line.find(task) != std::string::npos) aboutTask += line + "\n";
    outcome.output = aboutTask;
    return outcome;
  }

  fs::path folder_, configHome_, systemctl_, program_, runtime_;
};

// elapses holds the four start times expected after baseTime, in order.
struct KindCase {
  ScheduleRepeat repeat;
  ScheduleStart start;
  const char* baseTime;              // the "now" the elapses follow
  std::vector<std::string> elapses;  // hand-computed from a calendar
};

TEST_F(SystemdScheduler, EachKindMakesUnitsSystemdAcceptsThatFireOnTheRightDays) {
  // Worked cases: 15 January 2027 is a Friday and the weekly start falls on a Tuesday, so the
  // first elapse is 19 January, two months before the start date; the start date gives only the
  // weekday and time. Monthly on the 31st runs on 28 February and 30 April, on the 30th also on 28
  // February, and on the 29th on 29 February in 2028 but 28 February in 2027.
  const KindCase cases[] = {
      {ScheduleRepeat::Daily,
       {2027, 1, 15, 2, 30},
       "2027-01-15 12:00:00",
       {"2027-01-16 02:30:00", "2027-01-17 02:30:00", "2027-01-18 02:30:00", "2027-01-19 02:30:00"}},
      // 16 March 2027 is a Tuesday.
      {ScheduleRepeat::Weekly,
       {2027, 3, 16, 18, 5},
       "2027-01-15 12:00:00",
       {"2027-01-19 18:05:00", "2027-01-26 18:05:00", "2027-02-02 18:05:00", "2027-02-09 18:05:00"}},
      {ScheduleRepeat::Monthly,
       {2027, 3, 1, 2, 30},
       "2027-01-15 12:00:00",
       {"2027-02-01 02:30:00", "2027-03-01 02:30:00", "2027-04-01 02:30:00", "2027-05-01 02:30:00"}},
      // The 31st: the last day of shorter months.
      {ScheduleRepeat::Monthly,
       {2027, 1, 31, 2, 30},
       "2027-01-15 12:00:00",
       {"2027-01-31 02:30:00", "2027-02-28 02:30:00", "2027-03-31 02:30:00", "2027-04-30 02:30:00"}},
      {ScheduleRepeat::Monthly,
       {2027, 1, 30, 23, 59},
       "2027-01-15 12:00:00",
       {"2027-01-30 23:59:00", "2027-02-28 23:59:00", "2027-03-30 23:59:00", "2027-04-30 23:59:00"}},
      {ScheduleRepeat::Monthly,
       {2028, 1, 29, 0, 0},
       "2028-01-15 12:00:00",
       {"2028-01-29 00:00:00", "2028-02-29 00:00:00", "2028-03-29 00:00:00", "2028-04-29 00:00:00"}},
      {ScheduleRepeat::Monthly,
       {2027, 1, 29, 0, 0},
       "2027-01-15 12:00:00",
       {"2027-01-29 00:00:00", "2027-02-28 00:00:00", "2027-03-29 00:00:00", "2027-04-29 00:00:00"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(RepeatName(c.repeat)) + " from " + ScheduleStartText(c.start));
    SystemdTaskScheduler scheduler = Scheduler();
    // Every case adds under the same task name, replacing the units of the case before.
    const SchedulerResult added = scheduler.AddTask("MOXA_Defrag", program_.string(), c.repeat, c.start);
    ASSERT_TRUE(added.ok) << added.message;
    const ChildOutcome verified = Verify("MOXA_Defrag");
    EXPECT_TRUE(verified.Succeeded()) << verified.output;
    EXPECT_EQ(verified.output, "");
    const std::string timer = Unit("MOXA_Defrag.timer").string();
    // Persistent=true has the timer catch up at the next start on a time missed while the user
    // manager was not running.
    EXPECT_EQ(UnitValues(timer, "Persistent"), std::vector<std::string>{"true"});
    EXPECT_EQ(UnitValues(timer, "WantedBy"), std::vector<std::string>{"timers.target"});
    // NextElapses works out the next four start times after baseTime from the timer's OnCalendar
    // values.
    EXPECT_EQ(NextElapses(UnitValues(timer, "OnCalendar"), c.baseTime, 4), c.elapses);
  }
}

TEST_F(SystemdScheduler, AddReloadsAndEnablesDeleteDisablesAndRemoves) {
  SystemdTaskScheduler scheduler = Scheduler();
  // Deleting a task that does not exist succeeds without any systemctl call.
  EXPECT_TRUE(scheduler.DeleteTask("MOXA_Defrag").ok);
  EXPECT_EQ(SystemctlCalls(), "") << "nothing to delete needs no call";

  ASSERT_TRUE(scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Weekly, {2026, 12, 9, 18, 5}).ok);
  // A new task: the manager rereads its units, "show" confirms it loaded both, and only then is
  // the timer enabled and started.
  EXPECT_EQ(SystemctlCalls(), "--user daemon-reload\n" + kShow + "--user enable --now MOXA_Defrag.timer\n");

  ForgetSystemctlCalls();
  ASSERT_TRUE(scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Daily, {2026, 12, 9, 18, 6}).ok);
  // Replacing a task first disables the old timer, then reloads twice before the load check and
  // enabling.
  EXPECT_EQ(SystemctlCalls(), "--user disable --now MOXA_Defrag.timer\n--user daemon-reload\n--user daemon-reload\n" +
                                  kShow + "--user enable --now MOXA_Defrag.timer\n");
  // A daily timer ignores the start date: only the start's time, 18:06, remains in its calendar.
  EXPECT_EQ(UnitValues(Unit("MOXA_Defrag.timer").string(), "OnCalendar"), std::vector<std::string>{"*-*-* 18:06:00"});

  ForgetSystemctlCalls();
  EXPECT_TRUE(scheduler.DeleteTask("MOXA_Defrag").ok);
  // Deleting disables the timer and reloads; the files are gone afterwards.
  EXPECT_EQ(SystemctlCalls(), "--user disable --now MOXA_Defrag.timer\n--user daemon-reload\n");
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.timer")));
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.service")));
  // symlink_status is used because the launcher is a link, so a link left dangling would still
  // count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scheduler.LauncherPath("MOXA_Defrag"))));
}

TEST_F(SystemdScheduler, NothingStartsBeforeTheStartDateAndTime) {
  SystemdTaskScheduler scheduler = Scheduler();
  ASSERT_TRUE(scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Weekly, {2027, 3, 15, 2, 30}).ok);
  // The service checks the start date and time in an ExecCondition line, since the timer's
  // calendar does not hold the date.
  const std::vector<std::string> conditions = UnitValues(Unit("MOXA_Defrag.service").string(), "ExecCondition");
  ASSERT_EQ(conditions.size(), 1u);
  // ExecCommand splits the line into words as systemd would, with the configuration home standing
  // for %E.
  const std::vector<std::string> check = ExecCommand(conditions[0], configHome_.string());
  ASSERT_FALSE(check.empty());
  struct Now {
    const char* time;
    int status;  // 0 runs; 1..254 skips the start without a failure
  };
  // At 02:29:30 on the start day the check still skips, so it holds to the second and not just the
  // minute.
  const Now nows[] = {{"2026-12-31 23:59:00", 1}, {"2027-03-14 02:30:00", 1}, {"2027-03-15 02:29:30", 1},
                      {"2027-03-15 02:30:00", 0}, {"2027-03-15 02:31:00", 0}, {"2028-01-01 00:00:00", 0}};
  // The preload library with FAKETIME "@<time>" sets the clock of each child started from this
  // environment to that time.
  setenv("LD_PRELOAD", VORNEL_LIBFAKETIME, 1);
  for (const Now& now : nows) {
    setenv("FAKETIME", (std::string("@") + now.time).c_str(), 1);
    const ChildOutcome outcome = RunChildProgram(check[0], {check.begin() + 1, check.end()});
    EXPECT_TRUE(outcome.started) << outcome.output;
    EXPECT_EQ(outcome.exitCode, now.status) << "at " << now.time << ": " << outcome.output;
  }
  // Both are removed so later tests run with the real clock.
  unsetenv("LD_PRELOAD");
  unsetenv("FAKETIME");
}

TEST_F(SystemdScheduler, ProgramPathsWithAnyCharacterStartExactlyThatFile) {
  // Each name holds a character that a shell or systemd would take as syntax if it were not
  // quoted: quotes, %, $, backslash or ;.
  const std::string names[] = {"with space",  "quote\"double", "quote'single", "per%cent",
                               "dollar$HOME", "back\\slash",   "semi;colon",   "%E$$\\\""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path programFolder = folder_ / ("dir " + name);
    fs::create_directories(programFolder);
    const fs::path program = programFolder / ("Pro_MOXA " + name);
    WriteExecutable(program, "#!/bin/sh\necho \"$0\" > '" + (folder_ / "started").string() + "'\n");
    // A file the path would name if any character were taken as syntax.
    WriteExecutable(folder_ / "Pro_MOXA", "#!/bin/sh\necho wrong > '" + (folder_ / "started").string() + "'\n");

    SystemdTaskScheduler scheduler = Scheduler();
    const SchedulerResult added =
        scheduler.AddTask("MOXA_Defrag", program.string(), ScheduleRepeat::Daily, {2027, 1, 1, 3, 0});
    ASSERT_TRUE(added.ok) << added.message;
    const ChildOutcome verified = Verify("MOXA_Defrag");
    EXPECT_TRUE(verified.Succeeded()) << verified.output;

    const std::vector<std::string> starts = UnitValues(Unit("MOXA_Defrag.service").string(), "ExecStart");
    ASSERT_EQ(starts.size(), 1u);
    const std::vector<std::string> command = ExecCommand(starts[0], configHome_.string());
    // One word only: the whole path, special characters included, must reach systemd as a single
    // argument.
    ASSERT_EQ(command.size(), 1u) << starts[0];
    EXPECT_EQ(fs::canonical(command[0]), fs::canonical(program));
    fs::remove(folder_ / "started");
    // Running the launcher path must run the program, which writes the path it was started by,
    // "$0".
    ASSERT_TRUE(RunChildProgram(command[0], {}).Succeeded());
    EXPECT_EQ(ReadWhole(folder_ / "started"), command[0] + "\n");
    // The launcher is a link whose target is the program's path exactly as given.
    EXPECT_EQ(fs::read_symlink(command[0]), program);
  }
}

TEST_F(SystemdScheduler, ArgumentsReachTheProgramUnchanged) {
  // Among them backslashes, quotes, %, $, ${X}, ;, a tab, a newline, a single quote and a
  // non-ASCII letter, each of which must arrive as one unchanged argument.
  const std::vector<std::string> arguments{"defrag", "--",    "C:",   "D:\\Games\\", "E:\\a b\\\"q\"\\",
                                           "100%",   "$HOME", "${X}", ";",           "tab\there\nline",
                                           "'",      "ü"};
  SystemdTaskScheduler scheduler = Scheduler();
  // The command task's third field is false, and this service gets no After line, which the
  // expectation below reads as a terminal program.
  const SchedulerResult added = scheduler.AddCommandTask("vornel-defrag", {program_.string(), arguments, false},
                                                         ScheduleRepeat::Monthly, {2027, 2, 28, 4, 0});
  ASSERT_TRUE(added.ok) << added.message;
  const ChildOutcome verified = Verify("vornel-defrag");
  EXPECT_TRUE(verified.Succeeded()) << verified.output;
  const std::string service = Unit("vornel-defrag.service").string();
  EXPECT_TRUE(UnitValues(service, "After").empty()) << "a terminal program waits for no desktop";
  const std::vector<std::string> command = ExecCommand(UnitValues(service, "ExecStart").at(0), configHome_.string());
  ASSERT_FALSE(command.empty());
  // The first word is the launcher; every word after it must equal the arguments in order.
  EXPECT_EQ(std::vector<std::string>(command.begin() + 1, command.end()), arguments);
}

TEST_F(SystemdScheduler, VerificationNoticesAMissingLauncher) {
  SystemdTaskScheduler scheduler = Scheduler();
  ASSERT_TRUE(scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Daily, {2027, 1, 1, 3, 0}).ok);
  // The service starts the program through the launcher, so removing it makes systemd-analyze
  // reject the unit.
  fs::remove(scheduler.LauncherPath("MOXA_Defrag"));
  EXPECT_FALSE(Verify("MOXA_Defrag").Succeeded());
}

TEST_F(SystemdScheduler, TheDesktopProgramWaitsForTheGraphicalSession) {
  SystemdTaskScheduler scheduler = Scheduler();
  ASSERT_TRUE(scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Daily, {2027, 1, 1, 3, 0}).ok);
  const std::string service = Unit("MOXA_Defrag.service").string();
  // A program started with AddTask waits for the graphical session and stops with it.
  EXPECT_EQ(UnitValues(service, "After"), std::vector<std::string>{"graphical-session.target"});
  EXPECT_EQ(UnitValues(service, "PartOf"), std::vector<std::string>{"graphical-session.target"});
  // The "|" prefix makes each condition a triggering one, so the service runs when either DISPLAY
  // or WAYLAND_DISPLAY is set.
  EXPECT_EQ(UnitValues(service, "ConditionEnvironment"), (std::vector<std::string>{"|DISPLAY", "|WAYLAND_DISPLAY"}));
}

TEST_F(SystemdScheduler, FailuresAreReportedAndLeaveNoHalfMadeTask) {
  // From here every systemctl call fails and prints this message to its error stream.
  SystemctlAnswers(1, "Failed to connect to bus: No medium found");
  SystemdTaskScheduler scheduler = Scheduler();
  SchedulerResult added =
      scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Weekly, {2027, 1, 1, 3, 0});
  EXPECT_FALSE(added.ok);
  // The message names the step that failed and carries what systemctl printed.
  EXPECT_NE(added.message.find("daemon-reload"), std::string::npos) << added.message;
  EXPECT_NE(added.message.find("Failed to connect to bus: No medium found"), std::string::npos) << added.message;
  EXPECT_EQ(added.failure, SchedulerFailure::ServiceUnreachable);  // no user manager for this session
  // The units written before the failed reload are removed again, and so is the launcher.
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.timer")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(scheduler.LauncherPath("MOXA_Defrag"))));

  // A task made while systemctl worked is removed all the same, and the failure reported.
  SystemctlAnswers(0, "");
  // Made while systemctl still worked, so its units and launcher exist.
  ASSERT_TRUE(scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Weekly, {2027, 1, 1, 3, 0}).ok);
  SystemctlAnswers(1, "Failed to connect to bus: No medium found");
  const SchedulerResult deleted = scheduler.DeleteTask("MOXA_Defrag");
  EXPECT_FALSE(deleted.ok);
  // Deleting reports the failed disable but still removes both units.
  EXPECT_NE(deleted.message.find("disable --now MOXA_Defrag.timer"), std::string::npos) << deleted.message;
  EXPECT_EQ(deleted.failure, SchedulerFailure::ServiceUnreachable);
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.timer")));
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.service")));

  // A systemctl path where no program exists counts as an unreachable manager too.
  SystemdTaskScheduler missing({configHome_.string(), (folder_ / "no-such-systemctl").string()});
  added = missing.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Weekly, {2027, 1, 1, 3, 0});
  EXPECT_FALSE(added.ok);
  EXPECT_NE(added.message.find("no-such-systemctl"), std::string::npos) << added.message;
  EXPECT_EQ(added.failure, SchedulerFailure::ServiceUnreachable);

  // With no systemctl path at all, the failure message still names systemctl.
  SystemdTaskScheduler none({configHome_.string(), ""});
  added = none.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Weekly, {2027, 1, 1, 3, 0});
  EXPECT_FALSE(added.ok);
  EXPECT_NE(added.message.find("systemctl"), std::string::npos) << added.message;
  EXPECT_EQ(added.failure, SchedulerFailure::ServiceUnreachable);
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.timer")));
}

TEST_F(SystemdScheduler, RefusesWhatCannotBeScheduledBeforeWritingAnything) {
  SystemdTaskScheduler scheduler = Scheduler();
  struct Refused {
    std::string task, program;
    ScheduleStart start;
  };
  // Refused cases: a task name with a space, a path out of the unit folder, an empty name, a
  // program path that is not absolute, 29 February of 2027 (not a leap year), hour 24 and month
  // 13.
  const Refused cases[] = {
      {"MOXA Defrag", program_.string(), {2027, 1, 1, 3, 0}},
      {"../escape", program_.string(), {2027, 1, 1, 3, 0}},
      {"", program_.string(), {2027, 1, 1, 3, 0}},
      {"MOXA_Defrag", "Pro_MOXA", {2027, 1, 1, 3, 0}},
      {"MOXA_Defrag", program_.string(), {2027, 2, 29, 3, 0}},
      {"MOXA_Defrag", program_.string(), {2027, 1, 1, 24, 0}},
      {"MOXA_Defrag", program_.string(), {2027, 13, 1, 3, 0}},
  };
  for (const Refused& c : cases) {
    const SchedulerResult added = scheduler.AddTask(c.task, c.program, ScheduleRepeat::Daily, c.start);
    EXPECT_FALSE(added.ok) << c.task << " " << c.program;
    EXPECT_FALSE(added.message.empty());
  }
  // Refusal happens before anything is written: not even the systemd folder is made, and systemctl
  // is never called.
  EXPECT_FALSE(fs::exists(configHome_ / "systemd"));
  EXPECT_EQ(SystemctlCalls(), "");
}

TEST_F(SystemdScheduler, UnitsAreWrittenThroughNewFilesOnlyNeverThroughALink) {
  // Links another user of the folder placed under the names a writer might use, to a file of theirs.
  const fs::path victim = folder_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_directories(configHome_ / "systemd/user");
  // Links under both temporary names and under the final service name.
  for (const char* name : {".MOXA_Defrag.service.new", ".MOXA_Defrag.timer.new", "MOXA_Defrag.service"})
    fs::create_symlink(victim, configHome_ / "systemd/user" / name);
  SystemdTaskScheduler scheduler = Scheduler();
  const SchedulerResult added =
      scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Daily, {2027, 1, 1, 3, 0});
  ASSERT_TRUE(added.ok) << added.message;
  // The linked file was never written through.
  EXPECT_EQ(ReadWhole(victim), "keep");
  // The service name now holds a regular file: the link there was replaced, not followed.
  EXPECT_FALSE(fs::is_symlink(Unit("MOXA_Defrag.service")));
  EXPECT_TRUE(Verify("MOXA_Defrag").Succeeded());
  // Nothing of the writing stays behind but the two units and the links that were there.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(configHome_ / "systemd/user"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The links under the temporary names are still there unchanged, so the writer used other names
  // for its own temporary files and left nothing of them behind.
  EXPECT_EQ(names, (std::vector<std::string>{".MOXA_Defrag.service.new", ".MOXA_Defrag.timer.new",
                                             "MOXA_Defrag.service", "MOXA_Defrag.timer"}));
}

TEST_F(SystemdScheduler, WhatSystemdWouldNotLoadIsRefusedBeforeAnythingIsWritten) {
  SystemdTaskScheduler scheduler = Scheduler();
  // A task scheduled before stays as it is.
  ASSERT_TRUE(scheduler
                  .AddCommandTask("vornel-defrag", {program_.string(), {"defrag", "C:"}, false}, ScheduleRepeat::Daily,
                                  {2027, 1, 1, 3, 0})
                  .ok);
  // The existing service file, byte for byte, which every refused attempt below must leave as it
  // is.
  const std::string service = ReadWhole(Unit("vornel-defrag.service"));
  ForgetSystemctlCalls();
  // ExecStart's words are quoted: the line is 2 bytes longer than the argument, and starts with
  // the launcher's path and "defrag".
  const std::string start = "ExecStart=%E/vornel/launchers/vornel-defrag \"defrag\" \"\"";
  struct Case {
    const char* name;
    std::string target;
    const char* reason;
  };
  const Case cases[] = {
      {"a byte that is not UTF-8", "C:\\caf\xe9", "\"C:\\caf\\xe9\" is not valid UTF-8"},
      {"an overlong form", "C:\\\xc0\xaf", "is not valid UTF-8"},
      {"a surrogate", "C:\\\xed\xa0\x80", "is not valid UTF-8"},
      {"a line of 1.2 MB", "C:\\" + std::string(1200000, 'a'),
       "bytes long, and systemd reads lines of at most 1048575"},
      {"a line one byte too long", std::string(systemd::kLongestUnitLine + 1 - start.size(), 'a'),
       "would be 1048576 bytes long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SchedulerResult added = scheduler.AddCommandTask(
        "vornel-defrag", {program_.string(), {"defrag", c.target}, false}, ScheduleRepeat::Weekly, {2027, 1, 1, 3, 0});
    EXPECT_FALSE(added.ok);
    EXPECT_NE(added.message.find(c.reason), std::string::npos) << added.message.substr(0, 300);
    // A refused replacement leaves the earlier task's service untouched and calls no systemctl.
    EXPECT_EQ(ReadWhole(Unit("vornel-defrag.service")), service);
    EXPECT_EQ(SystemctlCalls(), "");
  }
  // The longest line systemd reads is written, and systemd loads it.
  const SchedulerResult longest = scheduler.AddCommandTask(
      "vornel-defrag",
      {program_.string(), {"defrag", std::string(systemd::kLongestUnitLine - start.size(), 'a')}, false},
      ScheduleRepeat::Weekly, {2027, 1, 1, 3, 0});
  ASSERT_TRUE(longest.ok) << longest.message.substr(0, 300);
  const ChildOutcome verified = Verify("vornel-defrag");
  EXPECT_TRUE(verified.Succeeded()) << verified.output.substr(0, 300);
}

TEST_F(SystemdScheduler, NothingIsScheduledUnlessTheManagerLoadedTheUnits) {
  // systemctl succeeds, but "show" answers "bad-setting" for both units.
  SystemctlAnswers(0, "", "bad-setting");
  SystemdTaskScheduler scheduler = Scheduler();
  const SchedulerResult added =
      scheduler.AddTask("MOXA_Defrag", program_.string(), ScheduleRepeat::Daily, {2027, 1, 1, 3, 0});
  EXPECT_FALSE(added.ok);
  EXPECT_NE(added.message.find("did not load the task's units (bad-setting)"), std::string::npos) << added.message;
  // After the failed load check the units are removed and the manager reloads again, and the timer
  // is never enabled.
  EXPECT_EQ(SystemctlCalls(), "--user daemon-reload\n" + kShow + "--user daemon-reload\n");
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.timer")));
  EXPECT_FALSE(fs::exists(Unit("MOXA_Defrag.service")));
}

}  // namespace
}  // namespace vornel::common
