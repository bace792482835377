// Scheduled tasks as systemd user timers: for task T, the units T.timer and T.service in the
// user's unit folder ($XDG_CONFIG_HOME/systemd/user) and the launcher link
// $XDG_CONFIG_HOME/vornel/launchers/T to the program file, made active with `systemctl --user`.
#pragma once

#include <string>
#include <vector>

#include "common/TaskScheduler.h"

namespace vornel::common {

struct SystemdSchedulerSetup {
  std::string configHome;  // the user's configuration folder; empty when none is known
  std::string systemctl;   // the systemctl program run with "--user"; empty when none was found
};

// $XDG_CONFIG_HOME (or ~/.config) and the first systemctl on PATH.
SystemdSchedulerSetup SystemdSetupFromEnvironment();

class SystemdTaskScheduler final : public TaskScheduler {
 public:
  explicit SystemdTaskScheduler(SystemdSchedulerSetup setup);

  SchedulerResult DeleteTask(const std::string& taskName) override;
  SchedulerResult AddTask(const std::string& taskName, const std::string& programPath, ScheduleRepeat repeat,
                          const ScheduleStart& start) override;
  SchedulerResult AddCommandTask(const std::string& taskName, const ScheduledCommand& command, ScheduleRepeat repeat,
                                 const ScheduleStart& start) override;
  TaskDescription DescribeTask(const std::string& taskName) override;

  std::string UnitFolder() const;
  std::string LauncherFolder() const;
  std::string LauncherPath(const std::string& taskName) const;

 private:
  SchedulerResult Systemctl(const std::vector<std::string>& arguments) const;
  SchedulerResult CheckSetup(const std::string& taskName) const;
  // Whether the user manager loaded both units of the task after a reload.
  SchedulerResult Loaded(const std::string& taskName) const;
  bool AnyFileOf(const std::string& taskName) const;
  void RemoveFiles(const std::string& taskName) const;

  SystemdSchedulerSetup setup_;
};

}  // namespace vornel::common
