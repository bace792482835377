// Windows has no scheduler implementation yet: every call must fail with the reason, so neither
// program reports a task as scheduled that the system never holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/TaskScheduler.h"

namespace vornel::common {
namespace {

TEST(SchedulerOnWindows, EveryCallFailsWithTheReason) {
  const std::unique_ptr<TaskScheduler> scheduler = MakeSystemTaskScheduler();
  ASSERT_NE(scheduler, nullptr);
  const ScheduleStart start{2027, 1, 2, 3, 4};
  const struct {
    const char* call;
    std::function<SchedulerResult()> run;
  } cases[] = {
      {"DeleteTask", [&] { return scheduler->DeleteTask("task"); }},
      {"AddTask", [&] { return scheduler->AddTask("task", "C:\\vornel.exe", ScheduleRepeat::Daily, start); }},
      {"AddCommandTask",
       [&] {
         return scheduler->AddCommandTask("task", {"C:\\vornel.exe", {"defrag"}, false}, ScheduleRepeat::Weekly, start);
       }},
      {"DescribeTask", [&] { return scheduler->DescribeTask("task").result; }},
  };
  for (const auto& c : cases) {
    const SchedulerResult result = c.run();
    EXPECT_FALSE(result.ok) << c.call;
    EXPECT_EQ(result.message, "scheduled starts are not available on this system yet") << c.call;
  }
}

}  // namespace
}  // namespace vornel::common
