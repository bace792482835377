// Runs a program with an argument list (never through a shell) and waits for it, its standard
// output and error collected together for messages.
#pragma once

#include <string>
#include <vector>

namespace vornel::common {

struct ChildOutcome {
  bool started = false;  // false: the program could not be run at all (see output)
  int exitCode = -1;     // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  std::string output;    // standard output and error, or why it could not be started
  bool Succeeded() const { return started && exitCode == 0; }
};

// `program` is a path; `arguments` follow it (argv[0] is the program's path).
ChildOutcome RunChildProgram(const std::string& program, const std::vector<std::string>& arguments);

// "`program args` failed (exit status 1): its output", for a failed outcome.
std::string DescribeFailure(const std::string& program, const std::vector<std::string>& arguments,
                            const ChildOutcome& outcome);

}  // namespace vornel::common
