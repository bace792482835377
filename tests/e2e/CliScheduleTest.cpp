// vornel schedule: its own systemd user timer that runs `vornel defrag` on the targets, made in a
// temporary configuration folder with a stand-in systemctl first on PATH that records its
// arguments. No user manager is ever touched.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/posix/ChildProgram.h"
#include "tests/e2e/CliFixture.h"
#include "tests/support/SystemdUnitReading.h"

namespace vornel::testing {
namespace {

namespace fs = std::filesystem;

// Changes PATH, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in the test process itself; children started
// through CliProcess copy that environment, so they see these values.
class CliSchedule : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    // When skipped, savedPath_ stays empty, so TearDown leaves PATH untouched.
    if (IsSkipped()) return;
    configHome_ = folder_ + "/config";
    fs::create_directories(configHome_);
    fs::create_directories(folder_ + "/bin");
    // Before each test, systemctl answers with status 0 and an empty message.
    SystemctlAnswers(0, "");
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // literal.
    char runtime[] = "/tmp/vornel-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    runtime_ = runtime;
    savedPath_ = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    // The program finds the stand-in before any real systemctl.
    setenv("PATH", (folder_ + "/bin:" + savedPath_).c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    // The XDG variables are unset rather than restored.
    if (!savedPath_.empty()) setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    if (!runtime_.empty()) fs::remove_all(runtime_);
    CliFixture::TearDown();
  }

  void SystemctlAnswers(int status, const std::string& message) {
    const std::string path = folder_ + "/bin/systemctl";
    // The script appends its arguments as one line to systemctl-calls. $1 is --user, so $2 is the
    // verb; for show it prints three lines, loaded, empty, loaded. Then it writes the message to
    // stderr and exits with the status.
    std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << folder_
                        << "/systemctl-calls'\nif [ \"$2\" = show ]; then printf 'loaded\\n\\nloaded\\n'; fi\necho '"
                        << message << "' >&2\nexit " << status << "\n";
    // Execute permission is needed for a PATH lookup to run the script.
    fs::permissions(path, fs::perms::owner_all);
  }
  // Empty when systemctl was never called, because the calls file does not exist then.
  std::string SystemctlCalls() const {
    std::ifstream in(folder_ + "/systemctl-calls");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string Unit(const std::string& name) const { return configHome_ + "/systemd/user/" + name; }

  std::string configHome_, runtime_, savedPath_;
};

TEST_F(CliSchedule, SchedulesShowsAndRemovesItsOwnTask) {
  // The desktop program's task stays as it is.
  fs::create_directories(configHome_ + "/systemd/user");
  // A foreign timer in the same folder, which --remove must leave in place.
  std::ofstream(Unit("MOXA_Defrag.timer")) << "[Timer]\nOnCalendar=daily\n";

  // After "--", "-not-an-option" is taken as a target. The last target's percent sign, quotes and
  // $HOME test quoting through ExecStart.
  CliResult r = Run({"schedule", "weekly", "--at", "2027-03-16 18:05", "--mode", "fast", "C:", "D:\\Games\\", "--",
                     "-not-an-option", "E:\\100% \"$HOME\""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Scheduled: vornel defrag --mode fast C: D:\\Games\\"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("weekly from 2027-03-16 18:05 (task vornel-defrag)"), std::string::npos) << r.out;
  // The exact calls, in order: reload, then show, then enable.
  EXPECT_EQ(SystemctlCalls(),
            "--user daemon-reload\n--user show --property=LoadState --value vornel-defrag.service "
            "vornel-defrag.timer\n--user enable --now vornel-defrag.timer\n");
  // Weekly from 2027-03-16, a Tuesday, gives Tue *-*-* 18:05:00.
  EXPECT_EQ(UnitValues(Unit("vornel-defrag.timer"), "OnCalendar"), std::vector<std::string>{"Tue *-*-* 18:05:00"});

  const std::vector<std::string> command =
      ExecCommand(UnitValues(Unit("vornel-defrag.service"), "ExecStart").at(0), configHome_);
  ASSERT_FALSE(command.empty());
  // Canonical paths, so symlinks and relative forms compare equal.
  EXPECT_EQ(fs::canonical(command[0]), fs::canonical(VornelProgram()));
  // The scheduled command adds --quiet and puts "--" before all targets, so "-not-an-option" stays
  // a target.
  EXPECT_EQ(std::vector<std::string>(command.begin() + 1, command.end()),
            (std::vector<std::string>{"defrag", "--quiet", "--mode", "fast", "--", "C:", "D:\\Games\\",
                                      "-not-an-option", "E:\\100% \"$HOME\""}));
  // systemd-analyze verify must accept both written units.
  const common::ChildOutcome verified = common::RunChildProgram(
      VORNEL_SYSTEMD_ANALYZE, {"verify", "--user", Unit("vornel-defrag.timer"), Unit("vornel-defrag.service")});
  EXPECT_TRUE(verified.Succeeded()) << verified.output;

  r = Run({"schedule", "--show"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("OnCalendar=Tue *-*-* 18:05:00"), std::string::npos) << r.out;
  EXPECT_NE(SystemctlCalls().find("--user list-timers --all --no-pager vornel-defrag.timer\n"), std::string::npos);

  r = Run({"schedule", "--remove"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(Unit("vornel-defrag.timer")));
  EXPECT_FALSE(fs::exists(Unit("vornel-defrag.service")));
  EXPECT_TRUE(fs::exists(Unit("MOXA_Defrag.timer")));
  // The timer is disabled before the reload.
  EXPECT_NE(SystemctlCalls().find("--user disable --now vornel-defrag.timer\n--user daemon-reload\n"),
            std::string::npos)
      << SystemctlCalls();

  r = Run({"schedule", "--show"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("No defragmentation is scheduled"), std::string::npos) << r.out;
}

// A pass scheduled with --force runs with it, so an SSD volume is not refused at every start.
TEST_F(CliSchedule, ForceGoesToTheScheduledPass) {
  const CliResult r = Run({"schedule", "daily", "--force", "--at", "2027-03-16 18:05", "C:"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> command =
      ExecCommand(UnitValues(Unit("vornel-defrag.service"), "ExecStart").at(0), configHome_);
  EXPECT_EQ(std::vector<std::string>(command.begin() + 1, command.end()),
            (std::vector<std::string>{"defrag", "--quiet", "--mode", "depth", "--force", "--", "C:"}));
  // --force together with --remove is refused with status 2.
  EXPECT_EQ(Run({"schedule", "--remove", "--force"}).exitCode, 2);
}

// The options that shape a pass go to the scheduled one; its condition is then decided by that run
// itself, which says so on its error stream (the journal) even though it runs quietly.
TEST_F(CliSchedule, TheScheduledRunDefragmentsOnlyAboveItsCondition) {
  FatImage image = SampleImage();
  const auto contents = image.ChecksumAll();
  const int fragmented = FragmentedFiles(image);
  // With 8 files, the 90 and 10 limits lie on either side of the fragmented share.
  ASSERT_GE(fragmented, 3);  // of 8 files: well between the two limits below

  for (const char* percent : {"90", "10"}) {
    // Only the 10 percent run is above its condition.
    const bool above = std::string(percent) == "10";
    const CliResult scheduled = Run({"schedule", "daily", "--at", "2027-03-16 18:05", "--if-fragmented-above", percent,
                                     "--time-limit", "2h", "--skip-fragments-over", "1G", "E:"});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err;
    EXPECT_NE(scheduled.out.find("--if-fragmented-above " + std::string(percent) + " E:"), std::string::npos)
        << scheduled.out;
    std::vector<std::string> command =
        ExecCommand(UnitValues(Unit("vornel-defrag.service"), "ExecStart").at(0), configHome_);
    ASSERT_FALSE(command.empty());
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    // 1G is written out as 1073741824 (1024^3), and depth is the mode when none is given.
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"defrag", "--quiet", "--mode", "depth", "--skip-fragments-over", "1073741824",
                                        "--time-limit", "2h", "--if-fragmented-above", percent, "--", "E:"}));

    // The scheduled command as the system would start it, on the test's image instead of the
    // drives folder.
    std::vector<std::string> run(arguments.begin(), arguments.end() - 2);
    // The scheduled arguments without their trailing "--" and E:, then the test's drive mapping,
    // history, "--" and E:.
    for (const std::string& extra :
         std::vector<std::string>{"--drive", "E:=" + image.Path(), "--history", History(), "--", "E:"})
      run.push_back(extra);
    const CliResult r = Run(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string decision = above ? "above 10%: defragmenting" : "not above 90%: nothing is moved";
    // Even with --quiet, the error stream starts with the count line.
    EXPECT_EQ(r.err.rfind("vornel: " + std::to_string(fragmented) + " of 8 files are fragmented", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(decision), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Condition:"), std::string::npos) << r.out;
    // Above the condition every file ends unfragmented; below it the count is unchanged.
    EXPECT_EQ(FragmentedFiles(image), above ? 0 : fragmented) << percent;
    EXPECT_EQ(image.ChecksumAll(), contents);
  }
}

TEST_F(CliSchedule, ASchedulerFailureIsReportedAndNothingStaysBehind) {
  // systemctl now fails with status 1 and this message, which must reach the error stream along
  // with exit status 4.
  SystemctlAnswers(1, "Failed to connect to bus: No medium found");
  const CliResult r = Run({"schedule", "daily", "C:"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_EQ(r.err.rfind("vornel: error: nothing was scheduled: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Failed to connect to bus: No medium found"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Unit("vornel-defrag.timer")));
}

// A target systemd would not read back is refused before anything is written: no "Scheduled".
TEST_F(CliSchedule, ATargetSystemdCannotReadIsRefusedWithTheReason) {
  // The target holds a byte that is not valid UTF-8; the error quotes it in escaped form.
  const CliResult r = Run({"schedule", "daily", "C:\\caf\xe9"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_EQ(r.out.find("Scheduled"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("nothing was scheduled: \"C:\\caf\\xe9\" is not valid UTF-8"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Unit("vornel-defrag.service")));
  // Refused before systemctl is ever called.
  EXPECT_EQ(SystemctlCalls(), "");
}

}  // namespace
}  // namespace vornel::testing
