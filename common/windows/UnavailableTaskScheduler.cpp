// Windows has no scheduler implementation yet (the Task Scheduler's calls are still to be
// written). The programs still link and run there: every call fails with the reason, which they
// show in their log and status line, and nothing is scheduled.
#include "common/TaskScheduler.h"

namespace vornel::common {
namespace {

constexpr char kNotAvailable[] = "scheduled starts are not available on this system yet";

class UnavailableTaskScheduler final : public TaskScheduler {
 public:
  SchedulerResult DeleteTask(const std::string&) override { return {false, kNotAvailable}; }
  SchedulerResult AddTask(const std::string&, const std::string&, ScheduleRepeat, const ScheduleStart&) override {
    return {false, kNotAvailable};
  }
  SchedulerResult AddCommandTask(const std::string&, const ScheduledCommand&, ScheduleRepeat,
                                 const ScheduleStart&) override {
    return {false, kNotAvailable};
  }
  TaskDescription DescribeTask(const std::string&) override { return {{false, kNotAvailable}, false, {}}; }
};

}  // namespace

std::unique_ptr<TaskScheduler> MakeSystemTaskScheduler() { return std::make_unique<UnavailableTaskScheduler>(); }

}  // namespace vornel::common
