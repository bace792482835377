// Scheduled starts of a program: the four calls the settings window makes (delete a task; add a
// daily, weekly or monthly task), behind one interface so each system has its own implementation
// (systemd user timers on Linux, the Task Scheduler on Windows) and tests can record the calls.
// Plain C++ without Qt: both programs use it. Nothing here throws.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vornel::common {

enum class ScheduleRepeat { Daily, Weekly, Monthly };

// The first start, in local time. Weekly tasks repeat on this date's weekday, monthly tasks on
// this date's day of the month.
struct ScheduleStart {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

// What a user is told of a failure: the scheduler failed the task, or the user's scheduler itself
// (systemd's user manager, the Task Scheduler service) could not be reached at all.
enum class SchedulerFailure : unsigned char { Failed, ServiceUnreachable };

struct SchedulerResult {
  bool ok = false;
  std::string message;  // why it failed, for the program's log; empty when ok
  SchedulerFailure failure = SchedulerFailure::Failed;
};

// What a task starts: a program with its arguments. `opensWindow` says the program needs the
// user's desktop (the desktop program does, the command-line program does not).
struct ScheduledCommand {
  std::string programPath;
  std::vector<std::string> arguments;
  bool opensWindow = true;
};

// What the system holds for a task, in the system's own words, for a user to read.
struct TaskDescription {
  SchedulerResult result;  // ok when the task could be looked up, whether or not it exists
  bool exists = false;
  std::string text;
};

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;

  // Afterwards no task of this name remains. Deleting a task that does not exist is success.
  virtual SchedulerResult DeleteTask(const std::string& taskName) = 0;

  // Afterwards a task of this name exists that starts `programPath` (no arguments) at `start` and
  // then repeats. An earlier task of the same name is replaced.
  virtual SchedulerResult AddTask(const std::string& taskName, const std::string& programPath, ScheduleRepeat repeat,
                                  const ScheduleStart& start) = 0;

  // As AddTask, for a program started with arguments. Schedulers that cannot pass arguments say so.
  virtual SchedulerResult AddCommandTask(const std::string& taskName, const ScheduledCommand& command,
                                         ScheduleRepeat repeat, const ScheduleStart& start) {
    (void)taskName, (void)command, (void)repeat, (void)start;
    return {false, "this scheduler cannot start a program with arguments"};
  }

  // The task as the system holds it.
  virtual TaskDescription DescribeTask(const std::string& taskName) {
    (void)taskName;
    return {{false, "this scheduler cannot describe its tasks"}, false, {}};
  }
};

// The system's scheduler (systemd user timers off Windows).
std::unique_ptr<TaskScheduler> MakeSystemTaskScheduler();

}  // namespace vornel::common
