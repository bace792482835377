/*
 * Schedules tasks with the user's systemd manager. Each task is three files under the user's
 * configuration folder: a service unit, a timer unit and a launcher symbolic link to the program,
 * all made here and then announced with systemctl --user. The setup (configuration folder and
 * systemctl path) is fixed at construction, and every file name derives from it and the task name.
 * AddCommandTask validates everything, deletes any earlier task of that name, writes the files,
 * reloads the manager, confirms both units loaded and enables the timer, removing the files again
 * on any failure.
 */
#include "common/posix/SystemdTaskScheduler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "common/ScheduleDates.h"
#include "common/posix/ChildProgram.h"
#include "common/posix/SystemdUnits.h"

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

// Only absolute entries of PATH are tried; empty and relative entries are skipped. For example,
// PATH "bin:/usr/bin" tries only /usr/bin/systemctl. An unset or empty PATH falls back to
// /usr/bin:/bin, and the result is empty when no folder holds an executable of that name.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  // The <= lets an empty last entry after a trailing colon be visited; after the last piece, begin
  // moves past the end and the loop stops.
  while (begin <= folders.size()) {
    std::size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(begin, end - begin);
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = folder + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    begin = end + 1;
  }
  return {};
}

// A name for a new file beside `path` that nothing else uses: the process and a random number.
fs::path TemporaryBeside(const fs::path& path) {
  // The generator is seeded once per thread. A result looks like ".x.timer.1234.<number>.new" in
  // the target's own folder, so the later rename stays on one file system.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return path.parent_path() /
         ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(random()) + ".new");
}

// Written to a new file made here and renamed over the target, so a unit is never read half
// written. The new file is made exclusively and never through a link: whatever another user of
// the folder placed under any name, nothing but this new file is written.
SchedulerResult WriteFileWhole(const fs::path& path, const std::string& text) {
  fs::path temporary;
  int fd = -1;
  // A taken name (EEXIST) leads to another try, up to eight in all; any other open error stops at
  // once, and the last errno is reported.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = TemporaryBeside(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return {false, "cannot write " + path.string() + ": " + std::strerror(errno)};
  bool written = true;
  // A short write resumes where it stopped. A failing or zero-byte write ends the loop, and its
  // errno is saved for the message.
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += static_cast<std::size_t>(put);
  }
  const int error = written ? 0 : errno;
  // A failing close also counts as a failed write, because the data may not all have reached the
  // file.
  if (::close(fd) != 0 && written) written = false;
  std::error_code renamed;
  if (written) fs::rename(temporary, path, renamed);
  // On any failure the temporary file is removed, so only the old target or the fully written new
  // one can remain. After a failed close, error is zero and the message reports EIO.
  if (!written || renamed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return {false, "cannot write " + path.string() + ": " +
                       (renamed ? renamed.message() : std::strerror(error != 0 ? error : EIO))};
  }
  return {true, {}};
}

SchedulerResult MakeLink(const fs::path& link, const std::string& target) {
  // symlink() never follows what is at its name; a fresh name keeps two programs apart.
  const fs::path temporary = TemporaryBeside(link);
  std::error_code error;
  fs::create_symlink(target, temporary, error);
  // rename replaces whatever is at `link` in one step, so the link never appears half made.
  if (!error) fs::rename(temporary, link, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return {false, "cannot make the launcher link " + link.string() + ": " + error.message()};
  }
  return {true, {}};
}

// A file that cannot be opened reads as empty text.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Unlike fs::exists alone, this counts a dangling symbolic link as present, so a launcher link
// whose program is gone is still found and removed.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error)) || fs::exists(fs::symlink_status(path, error));
}

// systemctl that could not run, or could not reach the user's manager ("Failed to connect to bus",
// "Failed to connect to user scope bus ..."): no scheduler is running for this session.
SchedulerFailure FailureOf(const ChildOutcome& outcome) {
  // The test matches systemctl's own message text, so a reworded message would be classed as an
  // ordinary failure.
  const bool unreachable = !outcome.started || outcome.output.find("Failed to connect to") != std::string::npos;
  return unreachable ? SchedulerFailure::ServiceUnreachable : SchedulerFailure::Failed;
}

}  // namespace

// Either field may stay empty: configHome when neither variable is absolute, and systemctl when it
// is not on PATH. CheckSetup and DeleteTask test for this later.
SystemdSchedulerSetup SystemdSetupFromEnvironment() {
  SystemdSchedulerSetup setup;
  // As systemd itself: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (configHome && configHome[0] == '/')
    setup.configHome = configHome;
  else if (home && home[0] == '/')
    setup.configHome = std::string(home) + "/.config";
  setup.systemctl = FindOnPath("systemctl");
  return setup;
}

std::unique_ptr<TaskScheduler> MakeSystemTaskScheduler() {
  return std::make_unique<SystemdTaskScheduler>(SystemdSetupFromEnvironment());
}

SystemdTaskScheduler::SystemdTaskScheduler(SystemdSchedulerSetup setup) : setup_(std::move(setup)) {}

// For example, configHome "/home/u/.config" gives "/home/u/.config/systemd/user".
std::string SystemdTaskScheduler::UnitFolder() const { return setup_.configHome + "/systemd/user"; }
std::string SystemdTaskScheduler::LauncherFolder() const {
  return setup_.configHome + "/" + std::string(systemd::kLauncherFolder);
}
std::string SystemdTaskScheduler::LauncherPath(const std::string& taskName) const {
  return LauncherFolder() + "/" + taskName;
}

// Checks run in this order and the first problem is returned. Only a missing systemctl is marked
// ServiceUnreachable.
SchedulerResult SystemdTaskScheduler::CheckSetup(const std::string& taskName) const {
  if (!systemd::IsSafeTaskName(taskName))
    return {false, "task name \"" + taskName + "\" is not usable: letters, digits, '_', '-' and '.' only"};
  if (setup_.configHome.empty())
    return {false, "scheduled tasks need the user's configuration folder: neither XDG_CONFIG_HOME nor HOME is set"};
  if (setup_.systemctl.empty())
    return {false, "scheduled tasks need systemd's user manager, and systemctl was not found",
            SchedulerFailure::ServiceUnreachable};
  return {true, {}};
}

SchedulerResult SystemdTaskScheduler::Systemctl(const std::vector<std::string>& arguments) const {
  // Every call goes to the user's manager, never the system's, because "--user" is put first.
  std::vector<std::string> all{"--user"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const ChildOutcome outcome = RunChildProgram(setup_.systemctl, all);
  if (outcome.Succeeded()) return {true, {}};
  return {false, DescribeFailure(setup_.systemctl, all, outcome), FailureOf(outcome)};
}

// Calls RunChildProgram directly with its own "--user", not through Systemctl. For example,
// "loaded", a blank line, then "loaded" passes; "loaded" then "not-found" fails naming
// "not-found"; and any count other than two lines fails.
SchedulerResult SystemdTaskScheduler::Loaded(const std::string& taskName) const {
  // The manager's own word that it read both units: "loaded" for each, one a paragraph.
  const std::vector<std::string> arguments{"--user",
                                           "show",
                                           "--property=LoadState",
                                           "--value",
                                           systemd::ServiceUnitName(taskName),
                                           systemd::TimerUnitName(taskName)};
  const ChildOutcome outcome = RunChildProgram(setup_.systemctl, arguments);
  if (!outcome.Succeeded()) return {false, DescribeFailure(setup_.systemctl, arguments, outcome), FailureOf(outcome)};
  std::istringstream lines(outcome.output);
  int loaded = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line != "loaded") return {false, "systemd did not load the task's units (" + line + "): " + outcome.output};
    ++loaded;
  }
  if (loaded != 2) return {false, "systemd did not say it loaded the task's units: " + outcome.output};
  return {true, {}};
}

// Any one of the three files, even a dangling link, counts as a task to clean up.
bool SystemdTaskScheduler::AnyFileOf(const std::string& taskName) const {
  return Exists(fs::path(UnitFolder()) / systemd::TimerUnitName(taskName)) ||
         Exists(fs::path(UnitFolder()) / systemd::ServiceUnitName(taskName)) || Exists(LauncherPath(taskName));
}

// Errors are ignored, so files that are already missing are not a failure.
void SystemdTaskScheduler::RemoveFiles(const std::string& taskName) const {
  std::error_code ignored;
  fs::remove(fs::path(UnitFolder()) / systemd::TimerUnitName(taskName), ignored);
  fs::remove(fs::path(UnitFolder()) / systemd::ServiceUnitName(taskName), ignored);
  fs::remove(LauncherPath(taskName), ignored);
}

SchedulerResult SystemdTaskScheduler::DeleteTask(const std::string& taskName) {
  if (!systemd::IsSafeTaskName(taskName))
    return {false, "task name \"" + taskName + "\" is not usable: letters, digits, '_', '-' and '.' only"};
  // The name is checked before any path is built from it. With no configuration folder or no
  // files, there is nothing to delete and the call succeeds.
  if (setup_.configHome.empty() || !AnyFileOf(taskName)) return {true, {}};
  if (setup_.systemctl.empty()) {
    // Without systemctl no user manager runs the timer either: removing the files ends the task.
    RemoveFiles(taskName);
    return {true, {}};
  }
  // A program the timer already started keeps running; only the timer stops.
  SchedulerResult disabled = Systemctl({"disable", "--now", systemd::TimerUnitName(taskName)});
  RemoveFiles(taskName);
  SchedulerResult reloaded = Systemctl({"daemon-reload"});
  if (!disabled.ok) return disabled;
  return reloaded;
}

SchedulerResult SystemdTaskScheduler::AddTask(const std::string& taskName, const std::string& programPath,
                                              ScheduleRepeat repeat, const ScheduleStart& start) {
  // Schedules the program alone, with no arguments.
  return AddCommandTask(taskName, ScheduledCommand{programPath, {}, true}, repeat, start);
}

SchedulerResult SystemdTaskScheduler::AddCommandTask(const std::string& taskName, const ScheduledCommand& command,
                                                     ScheduleRepeat repeat, const ScheduleStart& start) {
  if (SchedulerResult usable = CheckSetup(taskName); !usable.ok) return usable;
  // The path becomes the launcher link's target, and a relative target would be resolved against
  // the link's own folder.
  if (command.programPath.empty() || command.programPath.front() != '/')
    return {false, "the program to schedule needs an absolute path, not \"" + command.programPath + "\""};
  if (!IsValidScheduleStart(start)) return {false, "the start " + ScheduleStartText(start) + " is not a real time"};
  for (const std::string& argument : command.arguments) {
    if (argument.empty() || argument.find('\0') != std::string::npos)
      return {false, "an empty argument cannot be scheduled"};
    if (!systemd::IsValidUtf8(argument))
      return {false,
              "\"" + systemd::PrintableText(argument) + "\" is not valid UTF-8, which systemd refuses in a unit file"};
  }
  // Whatever systemd would not load is refused before anything is written or replaced.
  const std::string service = systemd::ServiceUnitText(taskName, command, repeat, start);
  const std::string timer = systemd::TimerUnitText(taskName, repeat, start);
  for (const auto& [name, text] :
       {std::pair{systemd::ServiceUnitName(taskName), &service}, std::pair{systemd::TimerUnitName(taskName), &timer}}) {
    if (const std::string problem = systemd::UnitTextProblem(name, *text); !problem.empty())
      return {false, "systemd would not load the task: " + problem};
  }
  // An earlier task of this name is deleted first; if that fails, nothing new is written.
  if (AnyFileOf(taskName))
    if (SchedulerResult removed = DeleteTask(taskName); !removed.ok) return removed;

  std::error_code error;
  fs::create_directories(UnitFolder(), error);
  if (!error) fs::create_directories(LauncherFolder(), error);
  if (error)
    return {false, "cannot make the folders of scheduled tasks in " + setup_.configHome + ": " + error.message()};

  // The link, the service and then the timer are written, each only after the previous step
  // succeeded.
  SchedulerResult written = MakeLink(LauncherPath(taskName), command.programPath);
  if (written.ok) written = WriteFileWhole(fs::path(UnitFolder()) / systemd::ServiceUnitName(taskName), service);
  if (written.ok) written = WriteFileWhole(fs::path(UnitFolder()) / systemd::TimerUnitName(taskName), timer);
  SchedulerResult active = written;
  if (active.ok) active = Systemctl({"daemon-reload"});
  // Remembers whether the manager has read the new files, so the cleanup reloads only when the
  // manager may hold the units in memory.
  const bool reloaded = active.ok;
  if (active.ok) active = Loaded(taskName);
  if (active.ok) active = Systemctl({"enable", "--now", systemd::TimerUnitName(taskName)});
  if (!active.ok) {
    RemoveFiles(taskName);                       // no half-made task stays behind to fire later
    if (reloaded) Systemctl({"daemon-reload"});  // nor in the manager's memory
  }
  return active;
}

// The result reflects only CheckSetup: a usable setup with no timer file gives ok with exists
// false. The text joins both unit files (a missing service reads as empty), the link's target and
// the output of list-timers or its failure message.
TaskDescription SystemdTaskScheduler::DescribeTask(const std::string& taskName) {
  TaskDescription description;
  description.result = CheckSetup(taskName);
  if (!description.result.ok) return description;
  const fs::path timer = fs::path(UnitFolder()) / systemd::TimerUnitName(taskName);
  const fs::path service = fs::path(UnitFolder()) / systemd::ServiceUnitName(taskName);
  if (!Exists(timer)) return description;
  description.exists = true;
  description.text = timer.string() + ":\n" + ReadWhole(timer) + "\n" + service.string() + ":\n" + ReadWhole(service);
  std::error_code error;
  // An error here, for a missing path or one that is not a link, is shown as "(missing)".
  const fs::path target = fs::read_symlink(LauncherPath(taskName), error);
  description.text += "\n" + LauncherPath(taskName) + " -> " + (error ? "(missing)" : target.string()) + "\n";
  const std::vector<std::string> listArguments{"--user", "list-timers", "--all", "--no-pager",
                                               systemd::TimerUnitName(taskName)};
  const ChildOutcome listed = RunChildProgram(setup_.systemctl, listArguments);
  description.text +=
      "\n" + (listed.Succeeded() ? listed.output : DescribeFailure(setup_.systemctl, listArguments, listed)) + "\n";
  return description;
}

}  // namespace vornel::common
