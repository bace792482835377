// The intelligent mode: choose fast or depth defragmentation from the fresh analysis summary line
// and the last line of the pass history.
#pragma once

#include <optional>
#include <string_view>

#include "common/CalendarDate.h"
#include "engine/interface/VornelProtocol.h"

namespace vornel::common {

// analysisLine: E_fun_MOXA_GetAnalyze_InfoLog's text. lastHistoryLine: the history file's last
// line, or nothing when the file is missing or has no lines. Returns LibraryMode::Depth when there is no
// history, when the last pass is 30 days old or more or dated in the future, when the volume keys
// are longer than the last pass's or as long but different, or when the analysis finds more
// fragmented files or more fragmented map cells than the analysis before the last pass;
// LibraryMode::Fast otherwise. A line that cannot be read (fewer than eight fields, a first field that is
// not a date, a count that is not a number) gives LibraryMode::Depth: with nothing to compare, the
// thorough pass is the safe choice. Never throws.
LibraryMode DecideIntelligentMode(std::string_view analysisLine, std::optional<std::string_view> lastHistoryLine,
                                  const CalendarDate& today);

}  // namespace vornel::common
