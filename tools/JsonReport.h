// The results as one JSON object, for scripts.
#pragma once

#include <string>
#include <vector>

#include "common/ProgramPaths.h"
#include "common/SizeText.h"
#include "common/VolumeQueries.h"
#include "tools/RunReport.h"

namespace vornel::cli {

std::string JsonReport(const RunReport& report, int exitStatus, bool withMap);
// An image of the drives folder that could not be mounted, and why.
struct UnmountedImage {
  std::string volume, path, reason;
};
// The volumes, the images left unmounted and where the program keeps its files: what the text
// form shows below its table.
std::string JsonVolumes(const std::vector<common::VolumeInfo>& volumes, const std::vector<UnmountedImage>& unmounted,
                        const common::ProgramPaths& paths, const common::DigitSeparators& separators);
// {"error": ..., "exitStatus": ...}
std::string JsonError(const std::string& message, int exitStatus);

}  // namespace vornel::cli
