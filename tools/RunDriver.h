// One run through the library's exports (common/PassRun.h), with this program's state updated
// between the steps; after a pass the summary line goes to the history.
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
  ProgramMode mode = ProgramMode::AnalyzeOnly;
  std::filesystem::path historyFile;
  // False for a dry run: its summary line is read but not added to the history, where the
  // intelligent mode would take it for a pass that happened.
  bool writeHistory = true;
  // The date the intelligent decision compares with; today's local date when not given.
  std::optional<common::CalendarDate> today;
  // Runs after each library report with the reports held (see ActiveRun).
  std::function<void()> afterReport;
};

struct RunOutcome {
  std::optional<std::string> refusedTarget;            // E_fun_MOXA_AddFiles said no; nothing else ran
  uint32_t fileCount = 0;                              // E_fun_MOXA_GetWillDefragFileCount
  ProgramMode modeUsed = ProgramMode::AnalyzeOnly;     // fast or depth after an intelligent decision
  std::string analysisLine;                            // taken for the intelligent decision only
  std::string defragLine;                              // the summary line after a pass
  std::optional<common::HistoryStatus> historyStatus;  // set after a pass
};

// Runs on the calling thread; the receivers update `state` meanwhile.
RunOutcome DriveRun(const RunRequest& request, RunState& state);

}  // namespace vornel::cli
