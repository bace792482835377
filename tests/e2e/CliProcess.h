// Runs the built vornel program as a child process, its output captured in files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vornel::testing {

struct CliResult {
  int exitCode = -1;       // -1 when it did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  std::string out, err;
};

// The program in the build's output folder; empty when it was not built.
std::string VornelProgram();

class CliProcess {
 public:
  // Starts `vornel args...`; output goes to files in `folder`.
  CliProcess(const std::string& folder, const std::vector<std::string>& args);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal) const;
  std::string ErrorSoFar() const;
  // Waits for the end (killing the child after timeoutSeconds).
  CliResult Wait(int timeoutSeconds = 300);

 private:
  pid_t pid_ = -1;
  std::string outPath_, errPath_;
};

// Runs to the end.
CliResult RunVornel(const std::string& folder, const std::vector<std::string>& args);

}  // namespace vornel::testing
