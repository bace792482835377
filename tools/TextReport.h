// The end-of-run report as terminal text, and the volume list.
#pragma once

#include <string>
#include <vector>

#include "common/SizeText.h"
#include "common/VolumeQueries.h"
#include "tools/RunReport.h"

namespace vornel::cli {

// Moved files listed per kind before the rest is summed up as "... and N more".
inline constexpr size_t kListedMovedFiles = 20;

std::string TextReport(const RunReport& report);

// The map block: title, map rows and legend.
std::string TextMap(const std::string& title, const ClusterMap& map, bool colour);

std::string VolumeTable(const std::vector<common::VolumeInfo>& volumes, const common::DigitSeparators& separators);

const char* DriveTypeName(uint32_t driveType);

}  // namespace vornel::cli
