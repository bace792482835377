// Runs the built vornel program as a child process, its output captured in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vornel::testing {

struct CliResult {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out, err;
};

// The program in the build's output folder; empty when it was not built.
std::string VornelProgram();

// Where the child's standard output and error go.
enum class ChildStream {
  File,    // a file in the folder, read back by Wait
  Closed,  // the descriptor is closed in the child
  // Error stream only: a stream socket with the smallest send buffer, which the test reads line by
  // line (ReadErrorLine). The child can be only a few writes ahead of what the test has read; once
  // the test stops reading, the child's next few writes block.
  Pipe,
};

struct ChildStreams {
  ChildStream out = ChildStream::File;
  ChildStream err = ChildStream::File;
};

class CliProcess {
 public:
  // Starts `vornel args...`; output goes to files in `folder` unless `streams` says otherwise.
  // `program` replaces the built vornel (a copy elsewhere, say); `environment` ("NAME=value")
  // adds to the test's own.
  CliProcess(const std::string& folder, const std::vector<std::string>& args, ChildStreams streams = {},
             const std::string& program = {}, const std::vector<std::string>& environment = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal) const;
  // Waits until the child suspends itself (SIGSTOP) or ends: true when it is suspended; its end
  // is kept for Wait. Resume lets a suspended child go on.
  bool WaitForSuspension();
  void Resume() const;
  std::string ErrorSoFar() const;
  pid_t Pid() const { return pid_; }
  // With the error stream on a pipe: the next line the child wrote (blocking), or nothing at its end.
  std::optional<std::string> ReadErrorLine();
  // Waits for the end (killing the child after timeoutSeconds).
  CliResult Wait(int timeoutSeconds = 300);

 private:
  void DrainErrorPipe(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  std::optional<int> endStatus_;  // the child's end, when WaitForSuspension saw it
  std::string outPath_, errPath_;
  int errPipeRead_ = -1;
  std::string errPending_;    // read from the pipe, not yet returned as a line
  std::string errCollected_;  // every byte read from the pipe
};

// Runs to the end.
CliResult RunVornel(const std::string& folder, const std::vector<std::string>& args);

}  // namespace vornel::testing
