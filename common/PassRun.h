// One pass through the library, in the order the desktop program's worker makes its calls: init,
// the pass callbacks, the targets, the count, the map's set-up, the analysis, then (unless
// analysing only) the mode, the defragmentation and the log, and last the volume's release, after
// which the program's end hook runs. Both programs, the benchmarks and the tests run passes
// through RunPass, so the order is written once; each caller adds its own work around the steps
// through the hooks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/CalendarDate.h"
#include "common/HistoryFile.h"
#include "common/LibraryExports.h"
#include "common/ProgramMode.h"

namespace vornel::common {

// The callbacks a pass registers; any of them may be null.
struct LibraryCallbacks {
  VornelScannedCB scanned = nullptr;
  VornelAnalyzedCB analyzed = nullptr;
  VornelFileAnalyzedCB fileAnalyzed = nullptr;
  VornelFileMoveCB fileMove = nullptr;
  VornelProgressCB progress = nullptr;
  VornelDefragLogCB defragLog = nullptr;
  VornelGridCellCB gridCell = nullptr;
  VornelCingulumCB scanBand = nullptr;
  VornelCingulumCB gridBand = nullptr;
  VornelFileFragmentCingulumCB fileFragment = nullptr;
};

// The steps of a pass, in their order.
enum class PassStep {
  Init,           // E_fun_MOXA_Init
  PassCallbacks,  // E_fun_MOXA_Start_CB
  Targets,        // E_fun_MOXA_AddFiles for each target
  Count,          // E_fun_MOXA_GetWillDefragFileCount
  MapInit,        // E_fun_QZ_Init
  MapCallbacks,   // E_fun_QZ_Init_Grid_SetGridColor_CB
  MapCells,       // E_fun_QZ_Grid_ReInit (left out when the request has no cell count)
  ScanBand,       // E_fun_QZ_ScanFile_Cingulum_ReInit
  Analyze,        // E_fun_MOXA_Start_Analyze
  ChooseMode,     // intelligent mode only: E_fun_MOXA_GetAnalyze_InfoLog and the history
  SetMode,        // E_fun_MOXA_SetDefragMode (a pass that defragments)
  Defragment,     // E_fun_MOXA_Start_Defrag
  DefragLog,      // E_fun_MOXA_GetDefragLog
  CloseVolume,    // E_fun_QZ_Close_Volume
};

struct PassRequest {
  std::vector<std::string> targets;  // as E_fun_MOXA_AddFiles takes them
  ProgramMode mode = ProgramMode::AnalyzeOnly;
  std::optional<std::uint32_t> mapCells;  // none: E_fun_QZ_Grid_ReInit is not called
  LibraryCallbacks callbacks;
  // The intelligent mode compares the analysis with this history's last line, made on `today`
  // (the local date when not given).
  std::filesystem::path historyFile;
  std::optional<CalendarDate> today;
};

struct PassOutcome {
  std::optional<std::string> refusedTarget;  // E_fun_MOXA_AddFiles said no and the caller ended there
  std::uint32_t fileCount = 0;               // E_fun_MOXA_GetWillDefragFileCount
  std::optional<LibraryMode> modeUsed;       // the mode the library was given, if any
  std::string analysisLine;                  // read for the intelligent decision only
};

struct PassHooks {
  // Before each step: false ends the pass there, without the step, the steps after it or the end
  // hook (a benchmark that times the analysis itself, a test that reads the open volume).
  std::function<bool(PassStep)> before;
  // After each step that ran.
  std::function<void(PassStep)> after;
  // A target the library refused: false ends the pass there, as `before` does; true goes on.
  std::function<bool(const std::string& target)> refused;
  // The count, as soon as the library has given it.
  std::function<void(std::uint32_t)> counted;
  // After E_fun_QZ_Close_Volume: the program's end of the pass (defragmentation or analysis done).
  std::function<void(const PassOutcome&)> end;
};

// Runs on the calling thread; the library's callbacks run on it too.
PassOutcome RunPass(const LibraryExports& library, const PassRequest& request, const PassHooks& hooks = {});

// A summary-line export's text: the program's 260-byte buffer, zero-filled, the text taken up to
// the first zero.
std::string AnalysisSummaryLine(const LibraryExports& library);
std::string DefragSummaryLine(const LibraryExports& library);

// The end of a defragmentation pass that every program's end hook makes first: the summary line,
// added to the history unless `write` is false (the program found the history unsafe to write).
struct PassHistory {
  std::string line;
  std::optional<HistoryStatus> status;  // none when not written
};
PassHistory RecordPassInHistory(const LibraryExports& library, const std::filesystem::path& historyFile,
                                bool write = true);

}  // namespace vornel::common
