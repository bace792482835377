/*
 * Starts the program as a child with posix_spawn and collects what it leaves behind. Standard
 * input is /dev/null. Standard output and error each go to a per-run file or are closed; the error
 * stream can instead go to a socket pair that the test reads. The child's environment is the
 * test's own, minus every LC_ and LANG variable, plus LC_ALL=C.UTF-8 and any extra entries.
 * WaitForSuspension may store the child's end in endStatus_, and Wait then uses that instead of
 * waiting again; Wait also clears pid_, so only an unreaped child is killed by the destructor.
 */
#include "tests/e2e/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vornel::testing {

namespace {

// A path that cannot be opened gives an empty string, because the failed stream yields no
// characters.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Shared by every CliProcess in the test process and atomic, so each construction gets its own
// number. The third process started, for example, writes run2.out and run2.err, and runs in one
// folder never overwrite each other.
std::atomic<int> runCounter{0};

}  // namespace

std::string VornelProgram() {
  const std::string path = std::string(VORNEL_TEST_BIN_DIR) + "/vornel";
  return std::filesystem::exists(path) ? path : std::string();
}

CliProcess::CliProcess(const std::string& folder, const std::vector<std::string>& args, ChildStreams streams,
                       const std::string& programPath, const std::vector<std::string>& environment) {
  // Post-increment: the first process gets 0.
  const int n = runCounter++;
  outPath_ = folder + "/run" + std::to_string(n) + ".out";
  errPath_ = folder + "/run" + std::to_string(n) + ".err";

  // An empty programPath falls back to the built program. If that is missing too, program is
  // empty, posix_spawn fails and the constructor throws.
  const std::string program = programPath.empty() ? VornelProgram() : programPath;
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argStore, so argStore must outlive the posix_spawn call; argv[0] is the
  // program path.
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A fixed locale, so size texts have known separators.
  std::vector<std::string> envStore;
  // Drops every variable whose name starts with LC_ or LANG (LANGUAGE included) so none can
  // override the LC_ALL added below; the caller's entries are appended after it.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_", 0) != 0 && std::string(*e).rfind("LANG", 0) != 0) envStore.emplace_back(*e);
  envStore.emplace_back("LC_ALL=C.UTF-8");
  envStore.insert(envStore.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int ends[2] = {-1, -1};
  // With standard input on /dev/null, the child never waits for input from the test's terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Any value other than Closed, Pipe included, sends standard output to the .out file.
  if (streams.out == ChildStream::Closed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (streams.err == ChildStream::Closed) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else if (streams.err == ChildStream::Pipe) {
    // SOCK_CLOEXEC keeps both original ends out of the child; only the dup2 copy on descriptor 2
    // survives the exec there.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw std::runtime_error("cannot make a socket pair");
    const int smallest = 1;  // the system rounds it up to its minimum
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest);
    // The test keeps ends[0] for ReadErrorLine and DrainErrorPipe.
    errPipeRead_ = ends[0];
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The child starts with default signal handling, whatever the test runner set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  // Without these flags the signal set and mask given above are ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Only the child keeps the writing end, so the test's reads end when the child does.
  if (ends[1] >= 0) ::close(ends[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
}

CliProcess::~CliProcess() {
  // Only a child that was never reaped: Wait sets pid_ to -1, and WaitForSuspension stores
  // endStatus_ once it sees the end. The waitpid after SIGKILL reaps the killed child.
  if (pid_ > 0 && !endStatus_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (errPipeRead_ >= 0) ::close(errPipeRead_);
}

void CliProcess::Signal(int signal) const { ::kill(pid_, signal); }

bool CliProcess::WaitForSuspension() {
  // Once the end is known, the child is already reaped and must not be waited for again.
  if (endStatus_) return false;
  int status = 0;
  pid_t waited = -1;
  do {
    // WUNTRACED makes waitpid also return for a stopped child; EINTR is retried.
    waited = ::waitpid(pid_, &status, WUNTRACED);
  } while (waited < 0 && errno == EINTR);
  if (waited == pid_ && WIFSTOPPED(status)) return true;
  // Any other outcome is kept as the end, for Wait to report.
  endStatus_ = status;
  return false;
}

void CliProcess::Resume() const { ::kill(pid_, SIGCONT); }

// In pipe mode this only returns bytes already read by ReadErrorLine or DrainErrorPipe; it does no
// read of its own.
std::string CliProcess::ErrorSoFar() const { return errPipeRead_ >= 0 ? errCollected_ : ReadAll(errPath_); }

std::optional<std::string> CliProcess::ReadErrorLine() {
  for (;;) {
    // Lines already buffered are returned before reading again, since one read may bring several
    // lines.
    const size_t end = errPending_.find('\n');
    if (end != std::string::npos) {
      std::string line = errPending_.substr(0, end);
      errPending_.erase(0, end + 1);
      return line;
    }
    char buffer[4096];
    const ssize_t n = ::read(errPipeRead_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of stream comes once the child's end is closed. A last line without a newline stays in
    // errPending_ and is never returned, though errCollected_ holds it.
    if (n <= 0) return std::nullopt;
    errPending_.append(buffer, static_cast<size_t>(n));
    errCollected_.append(buffer, static_cast<size_t>(n));
  }
}

void CliProcess::DrainErrorPipe(std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{errPipeRead_, POLLIN, 0};
    // The 100 ms poll lets the deadline be checked again; a timeout or poll error just loops.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(errPipeRead_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of stream ends the drain early, usually when the child exits.
    if (n <= 0) break;
    errCollected_.append(buffer, static_cast<size_t>(n));
  }
}

CliResult CliProcess::Wait(int timeoutSeconds) {
  CliResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Drains first: a child blocked on a full error socket could not end, and waiting without
  // reading would last until the deadline.
  if (errPipeRead_ >= 0) DrainErrorPipe(deadline);
  if (endStatus_) status = *endStatus_;
  // WNOHANG returns 0 while the child runs; the loop checks every 20 ms.
  while (!endStatus_ && ::waitpid(pid_, &status, WNOHANG) == 0) {
    // With the default 300 seconds, a child still running after that gets SIGKILL, and the
    // blocking waitpid makes result.signal report it.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  // exitCode stays -1 after a signal, and signal stays 0 after a normal exit.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadAll(outPath_);
  result.err = errPipeRead_ >= 0 ? errCollected_ : ReadAll(errPath_);
  return result;
}

// Default streams, the built program and Wait's default timeout.
CliResult RunVornel(const std::string& folder, const std::vector<std::string>& args) {
  CliProcess process(folder, args);
  return process.Wait();
}

}  // namespace vornel::testing
