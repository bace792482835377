// schedule: the command-line program's own scheduled task, which runs `vornel defrag` on the
// targets, through the system's scheduler. Its task name differs from the desktop program's, so
// neither replaces the other's task.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/QuantityText.h"
#include "common/ScheduleDates.h"
#include "common/TaskScheduler.h"
#include "tools/Commands.h"
#include "tools/DriveMount.h"
#include "tools/ExitStatus.h"

namespace vornel::cli {

namespace {

constexpr const char* kTaskName = "vornel-defrag";

common::ScheduleStart Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

// The options that shape the scheduled pass, written as the parser reads them back. The
// percentage goes without its '%', which systemd would read as the start of a specifier.
std::vector<std::string> PassShape(const CliOptions& options) {
  std::vector<std::string> arguments = {"--mode", PassModeName(options.mode)};
  if (options.force) arguments.push_back("--force");
  if (options.skipFragmentsOver) {
    arguments.push_back("--skip-fragments-over");
    arguments.push_back(std::to_string(*options.skipFragmentsOver));
  }
  if (options.timeLimitSeconds) {
    arguments.push_back("--time-limit");
    arguments.push_back(common::DurationText(*options.timeLimitSeconds));
  }
  if (options.ifFragmentedAbove) {
    std::string percent = common::PercentText(*options.ifFragmentedAbove);
    percent.pop_back();
    arguments.push_back("--if-fragmented-above");
    arguments.push_back(percent);
  }
  return arguments;
}

// The scheduled run: quiet (its output goes to the system's log), and the targets after "--", so
// none of them can ever be read as an option.
common::ScheduledCommand DefragCommand(const CliOptions& options) {
  common::ScheduledCommand command;
  command.programPath = ProgramFile().string();
  command.arguments = {"defrag", "--quiet"};
  const std::vector<std::string> shape = PassShape(options);
  command.arguments.insert(command.arguments.end(), shape.begin(), shape.end());
  command.arguments.push_back("--");
  command.arguments.insert(command.arguments.end(), options.targets.begin(), options.targets.end());
  command.opensWindow = false;
  return command;
}

}  // namespace

int RunScheduleCommand(const CliOptions& options) {
  const std::unique_ptr<common::TaskScheduler> scheduler = common::MakeSystemTaskScheduler();
  switch (options.scheduleAction) {
    case ScheduleAction::Remove: {
      const common::SchedulerResult removed = scheduler->DeleteTask(kTaskName);
      if (!removed.ok)
        return ReportError(options, "the scheduled task was not removed: " + removed.message, kExitSystemRefused);
      std::printf("No defragmentation is scheduled now (task %s).\n", kTaskName);
      return kExitDone;
    }
    case ScheduleAction::Show: {
      const common::TaskDescription task = scheduler->DescribeTask(kTaskName);
      if (!task.result.ok)
        return ReportError(options, "the scheduled task cannot be shown: " + task.result.message, kExitSystemRefused);
      if (!task.exists)
        std::printf("No defragmentation is scheduled (task %s).\n", kTaskName);
      else
        std::fputs(task.text.c_str(), stdout);
      return kExitDone;
    }
    case ScheduleAction::Add:
      break;
  }
  const common::ScheduleStart start = options.scheduleStart.value_or(Now());
  const common::SchedulerResult added =
      scheduler->AddCommandTask(kTaskName, DefragCommand(options), options.scheduleRepeat, start);
  if (!added.ok) return ReportError(options, "nothing was scheduled: " + added.message, kExitSystemRefused);
  std::string words;
  for (const std::string& word : PassShape(options)) words += " " + word;
  for (const std::string& target : options.targets) words += " " + target;
  std::printf("Scheduled: vornel defrag%s, %s from %s (task %s).\n", words.c_str(),
              common::RepeatName(options.scheduleRepeat), common::ScheduleStartText(start).c_str(), kTaskName);
  return kExitDone;
}

}  // namespace vornel::cli
