// The Task Scheduler's COM interface end to end: a task added, read back as the system holds it
// (its settings; the program as the action's path, the arguments beside it and the start where the
// system keeps them), deleted, and deleted again without complaint. Only ever against Wine's scheduler in this build
// folder's own prefix: on a real Windows machine, or a prefix elsewhere, the test is skipped and touches nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/TaskScheduler.h"

namespace vornel::common {
namespace {

// Wine's own export, present in no Windows.
bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool PrefixIsThisBuildFolders() {
  const char* prefix = std::getenv("WINEPREFIX");
  const std::string buildFolder = std::filesystem::path(VORNEL_TEST_TMP_ROOT).parent_path().generic_string() + "/";
  return prefix != nullptr && std::string(prefix).rfind(buildFolder, 0) == 0;
}

TEST(TaskSchedulerService, AddDescribeAndDeleteInTheBuildFoldersOwnPrefix) {
  if (!RunsUnderWine() || !PrefixIsThisBuildFolders())
    GTEST_SKIP() << "only Wine's scheduler in this build folder's prefix is used by the tests";
  const std::unique_ptr<TaskScheduler> scheduler = MakeSystemTaskScheduler();
  const std::string name = "VornelTest-" + std::to_string(::GetCurrentProcessId());
  const ScheduledCommand command{"C:\\Program Files\\Vornel\\vornel.exe", {"defrag", "--", "C:\\My Games\\"}, false};

  const SchedulerResult added = scheduler->AddCommandTask(name, command, ScheduleRepeat::Daily, {2027, 1, 2, 3, 4});
  ASSERT_TRUE(added.ok) << added.message;
  const TaskDescription held = scheduler->DescribeTask(name);
  ASSERT_TRUE(held.result.ok) << held.result.message;
  EXPECT_TRUE(held.exists);
  for (const char* part :
       {"<StartWhenAvailable>true</StartWhenAvailable>", "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>"})
    EXPECT_NE(held.text.find(part), std::string::npos) << part << "\n" << held.text;
  // Wine's scheduler keeps neither the triggers nor the action's contents in the task it holds
  // (TaskTriggersTest checks what it is given); where they are kept, they are exactly these.
  if (held.text.find("<Command>") != std::string::npos) {
    for (const char* part : {"<Command>C:\\Program Files\\Vornel\\vornel.exe</Command>",
                             "<Arguments>defrag -- \"C:\\My Games\\\\\"</Arguments>", "2027-01-02T03:04:00"})
      EXPECT_NE(held.text.find(part), std::string::npos) << part << "\n" << held.text;
  }

  const SchedulerResult deleted = scheduler->DeleteTask(name);
  EXPECT_TRUE(deleted.ok) << deleted.message;
  const TaskDescription gone = scheduler->DescribeTask(name);
  EXPECT_TRUE(gone.result.ok) << gone.result.message;
  EXPECT_FALSE(gone.exists);
  const SchedulerResult again = scheduler->DeleteTask(name);
  EXPECT_TRUE(again.ok) << again.message;  // a task that is not there is deleted already

  // Weekly and monthly starts (their triggers set through the dispatch interface): Wine has no
  // such triggers and refuses them with the reason; a refused replacement leaves the task there.
  ASSERT_TRUE(scheduler->AddTask(name, "C:\\Pro_MOXA.exe", ScheduleRepeat::Daily, {2027, 1, 30, 3, 4}).ok);
  for (const ScheduleRepeat repeat : {ScheduleRepeat::Weekly, ScheduleRepeat::Monthly}) {
    const SchedulerResult replaced = scheduler->AddTask(name, "C:\\Pro_MOXA.exe", repeat, {2027, 1, 30, 3, 4});
    if (!replaced.ok) {
      EXPECT_NE(replaced.message.find("refused to add the task's start: "), std::string::npos) << replaced.message;
    }
    EXPECT_TRUE(scheduler->DescribeTask(name).exists);
  }
  EXPECT_TRUE(scheduler->DeleteTask(name).ok);
}

}  // namespace
}  // namespace vornel::common
