/*
 * Runs a program directly with posix_spawn. Its standard input comes from /dev/null, and its
 * output and error both go into one pipe. The pipe is read to its end before the child is reaped,
 * so the child never stalls on a full pipe. RunChildProgram fills a ChildOutcome, which
 * DescribeFailure later turns into a message; `started` tells whether `output` holds the program's
 * text or the reason it could not run.
 */
#include "common/posix/ChildProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace vornel::common {

namespace {

// Output beyond this is read and dropped: messages need only its start.
constexpr std::size_t kMaxKeptOutput = 16 * 1024;

// Makes sure the file actions are destroyed on every return path of RunChildProgram.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Strips only trailing newlines, carriage returns and spaces; leading and inner whitespace is
// kept.
std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

ChildOutcome RunChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
  ChildOutcome outcome;
  int pipeEnds[2];
  // With close-on-exec set on both ends, the child keeps the pipe only through its duplicated
  // descriptors 1 and 2, since dup2 clears the flag on the copies.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    outcome.output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return outcome;
  }
  std::vector<char*> argv;
  // The const_cast is needed because posix_spawn takes char* const*. The list starts with the
  // program path and must end with a null pointer.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so `program` must be a path, not a bare name.
  const int spawnError = posix_spawn(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), environ);
  // The parent must close its own write end now. Otherwise the pipe keeps a writer forever and the
  // read loop never sees end of file.
  close(pipeEnds[1]);
  if (spawnError != 0) {
    close(pipeEnds[0]);
    outcome.output = "cannot run " + program + ": " + std::strerror(spawnError);
    return outcome;
  }
  outcome.started = true;
  char buffer[4096];
  for (;;) {
    // Reading stops at end of file, which comes once every holder of the write end has closed it,
    // or at an error other than EINTR. Reading continues past the size cap so that the child is
    // never blocked.
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      // Whole chunks are appended while the kept output is still under the cap, so it may exceed
      // 16 KiB by less than one 4096-byte buffer.
      if (outcome.output.size() < kMaxKeptOutput) outcome.output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeEnds[0]);
  int status = 0;
  // If waiting fails for a reason other than EINTR, the outcome keeps started true and exitCode
  // -1, so Succeeded() is false.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.output += std::string("\ncannot wait for ") + program + ": " + std::strerror(errno);
      return outcome;
    }
  }
  // A child killed by a signal leaves exitCode at -1 and sets signal instead.
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.output = TrimEnd(std::move(outcome.output));
  return outcome;
}

std::string DescribeFailure(const std::string& program, const std::vector<std::string>& arguments,
                            const ChildOutcome& outcome) {
  std::string command = program;
  for (const std::string& a : arguments) command += " " + a;
  // When the program never started, output already holds the reason, and it is returned without
  // the command line.
  if (!outcome.started) return outcome.output;
  // Arguments are joined with single spaces and no quoting. For example, systemctl with "--user
  // daemon-reload" ending with status 1 gives "`systemctl --user daemon-reload` failed (exit
  // status 1): " followed by its output.
  std::string text = "`" + command + "` failed";
  if (outcome.signal != 0)
    text += " (signal " + std::to_string(outcome.signal) + ")";
  else
    text += " (exit status " + std::to_string(outcome.exitCode) + ")";
  if (!outcome.output.empty()) text += ": " + outcome.output;
  return text;
}

}  // namespace vornel::common
