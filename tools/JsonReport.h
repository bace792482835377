// The results as one JSON object, for scripts.
#pragma once

#include <string>
#include <vector>

#include "common/SizeText.h"
#include "common/VolumeQueries.h"
#include "tools/RunReport.h"

namespace vornel::cli {

std::string JsonReport(const RunReport& report, int exitStatus, bool withMap);
std::string JsonVolumes(const std::vector<common::VolumeInfo>& volumes, const common::DigitSeparators& separators);
// {"error": ..., "exitStatus": ...}
std::string JsonError(const std::string& message, int exitStatus);

}  // namespace vornel::cli
