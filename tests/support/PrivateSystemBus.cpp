#include "tests/support/PrivateSystemBus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace vornel::testing {

namespace {

// Starts `argv` with its output on a pipe and returns the first line it writes ("" at its end).
pid_t SpawnReadingFirstLine(const std::vector<std::string>& arguments, std::string* firstLine) {
  int ends[2];
  // Close-on-exec keeps both pipe ends out of every other child; the dup2 below still gives this
  // child its own copy as stdout.
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop below would never see end of file if the
  // child exits without a newline.
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    return -1;
  }
  char c;
  while (read(ends[0], &c, 1) == 1 && c != '\n') *firstLine += c;
  close(ends[0]);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Reaping the child after SIGTERM keeps it from lingering as a zombie for the rest of the test
  // run.
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateSystemBus::PrivateSystemBus(const std::string& folder) : folder_(folder) {
  const std::string config = folder + "/bus.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
                        << folder
                        << "/bus</listen>\n  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  std::string address;
  daemon_ =
      SpawnReadingFirstLine({VORNEL_DBUS_DAEMON, "--config-file=" + config, "--nofork", "--print-address"}, &address);
  // On failure address_ stays empty, so Ready() is false and the environment is left as it was.
  if (daemon_ <= 0 || address.empty()) return;
  if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
    hadPreviousAddress_ = true;
    previousAddress_ = previous;
  }
  address_ = address;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSystemBus::~PrivateSystemBus() {
  Stop(logind_);
  Stop(daemon_);
  if (hadPreviousAddress_)
    setenv("DBUS_SYSTEM_BUS_ADDRESS", previousAddress_.c_str(), 1);
  else
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool PrivateSystemBus::IsTheSystemBus() const {
  const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return Ready() && named && address_ == named;
}

bool PrivateSystemBus::StartLogind(bool refuse) {
  if (!IsTheSystemBus()) return false;
  std::vector<std::string> arguments{VORNEL_LOGIN1_STANDIN, folder_ + "/login1-calls"};
  if (refuse) arguments.push_back("--refuse");
  std::string line;
  logind_ = SpawnReadingFirstLine(arguments, &line);
  return logind_ > 0 && line == "ready";
}

std::string PrivateSystemBus::RecordedCalls() const {
  std::ifstream in(folder_ + "/login1-calls");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vornel::testing
