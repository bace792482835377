// vornel: analyse and defragment FAT, exFAT and NTFS volumes from the command line, through the library's exports.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/StandardDescriptors.h"
#include "tools/CliOptions.h"
#include "tools/Commands.h"
#include "tools/ExitStatus.h"
#include "tools/JsonReport.h"
#include "tools/Terminal.h"
#include "tools/UsageText.h"

namespace vornel::cli {

// Always writes the message to stderr, and also writes a JSON error on stdout when JSON output is
// asked for. It returns the given status so that callers can return it directly.
int ReportError(const CliOptions& options, const std::string& message, int exitStatus) {
  std::fprintf(stderr, "vornel: error: %s\n", message.c_str());
  if (options.json) std::fputs(JsonError(message, exitStatus).c_str(), stdout);
  return exitStatus;
}

namespace {

// Parses the arguments and dispatches on the command. A parse failure prints the error with a
// one-line usage hint and gives kExitRefused.
int Main(const std::vector<std::string>& arguments) {
  const ParseResult parsed = ParseCommandLine(arguments);
  if (!parsed.options) {
    std::fprintf(
        stderr,
        "vornel: error: %s\nUsage: vornel analyze|defrag|volumes|schedule [OPTIONS] [TARGET...]; see vornel --help\n",
        parsed.error.c_str());
    return kExitRefused;
  }
  const CliOptions& options = *parsed.options;
  switch (options.command) {
    case Command::Help:
      std::fputs(UsageText().c_str(), stdout);
      return kExitDone;
    case Command::Version:
      std::printf("vornel %s\n", VORNEL_VERSION);
      return kExitDone;
    case Command::Volumes:
      return RunVolumesCommand(options);
    case Command::Analyze:
    case Command::Defrag:
      return RunPassCommand(options);
    case Command::Schedule:
      return RunScheduleCommand(options);
  }
  // Reached only for a command value that none of the cases above handles.
  return kExitRefused;
}

}  // namespace
}  // namespace vornel::cli

// A failure to secure the standard descriptors, or any exception escaping a command, ends with
// kExitRefused.
int main(int argc, char** argv) {
  // Before anything opens a file: an image must never be given descriptor 1 or 2.
  if (!vornel::common::EnsureStandardDescriptors()) return vornel::cli::kExitRefused;
  // Output to a closed pipe then gives a write error instead of ending the process.
  vornel::cli::IgnoreClosedPipes();
  try {
    // Skips argv[0], the program name, so the parser sees only the user's arguments.
    return vornel::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornel: error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vornel: error: an unexpected failure\n");
  }
  return vornel::cli::kExitRefused;
}
