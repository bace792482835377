// One run through the library's exports, in the order the desktop program's worker makes them:
// init, callbacks, the targets, the count, the map set-up, the analysis, then (unless analysing
// only) the mode, the pass and the log, and last the volume's release; after a pass the summary
// line goes to the history.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/CalendarDate.h"
#include "common/HistoryFile.h"
#include "tools/CliOptions.h"
#include "tools/RunState.h"

namespace vornel::cli {

struct RunRequest {
  std::vector<std::string> targets;  // as E_fun_MOXA_AddFiles takes them
  PassMode mode = PassMode::AnalyzeOnly;
  std::filesystem::path historyFile;
  // The date the intelligent decision compares with; today's local date when not given.
  std::optional<common::CalendarDate> today;
  // Runs after each library report with the reports held (see ActiveRun).
  std::function<void()> afterReport;
};

struct RunOutcome {
  std::optional<std::string> refusedTarget;            // E_fun_MOXA_AddFiles said no; nothing else ran
  uint32_t fileCount = 0;                              // E_fun_MOXA_GetWillDefragFileCount
  PassMode modeUsed = PassMode::AnalyzeOnly;           // fast or depth after an intelligent decision
  std::string analysisLine;                            // taken for the intelligent decision only
  std::string defragLine;                              // the summary line after a pass
  std::optional<common::HistoryStatus> historyStatus;  // set after a pass
};

// Runs on the calling thread; the receivers update `state` meanwhile.
RunOutcome DriveRun(const RunRequest& request, RunState& state);

// A summary-line export's text: the buffer is zero-filled, the text taken up to the first zero.
std::string AnalysisSummaryLine();
std::string DefragSummaryLine();

}  // namespace vornel::cli
