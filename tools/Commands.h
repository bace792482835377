// The commands: what each does from parsed options to exit status.
#pragma once

#include "tools/CliOptions.h"

namespace vornel::cli {

int RunVolumesCommand(const CliOptions& options);
int RunPassCommand(const CliOptions& options);
int RunScheduleCommand(const CliOptions& options);

// "vornel: error: ..." on the error stream, and with --json the error object on the output.
int ReportError(const CliOptions& options, const std::string& message, int exitStatus);

}  // namespace vornel::cli
