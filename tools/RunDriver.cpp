#include "tools/RunDriver.h"

#include <array>

#include "common/IntelligentMode.h"
#include "engine/interface/Vornel.h"
#include "tools/ClusterMap.h"
#include "tools/LibraryCallbacks.h"

namespace vornel::cli {

namespace {

// The program's buffer for a summary line.
constexpr size_t kSummaryBufferSize = 260;

template <typename Export>
std::string SummaryLine(Export fill) {
  std::array<char, kSummaryBufferSize> buffer{};
  fill(buffer.data());
  buffer.back() = '\0';
  return std::string(buffer.data());
}

}  // namespace

std::string AnalysisSummaryLine() { return SummaryLine(E_fun_MOXA_GetAnalyze_InfoLog); }
std::string DefragSummaryLine() { return SummaryLine(E_fun_MOXA_GetDefrag_InfoLog); }

RunOutcome DriveRun(const RunRequest& request, RunState& state) {
  RunOutcome outcome;
  const ActiveRun active(state, request.afterReport);
  const PassReceivers pass = PassCallbacks();
  const MapReceivers map = MapCallbacks();

  E_fun_MOXA_Init();
  E_fun_MOXA_Start_CB(pass.scanned, pass.analyzed, pass.fileAnalyzed, pass.fileMove, pass.progress, pass.defragLog);
  for (const std::string& target : request.targets) {
    if (E_fun_MOXA_AddFiles(target.c_str()) == 0) {
      outcome.refusedTarget = target;
      return outcome;
    }
  }

  state.SetPhase(Phase::Counting);
  outcome.fileCount = E_fun_MOXA_GetWillDefragFileCount();
  state.SetWillDefragCount(outcome.fileCount);

  E_fun_QZ_Init();
  E_fun_QZ_Init_Grid_SetGridColor_CB(map.gridCell, map.scanBand, map.gridBand, map.fileFragment);
  E_fun_QZ_Grid_ReInit(kMapCells);
  E_fun_QZ_ScanFile_Cingulum_ReInit();

  state.SetPhase(Phase::Analysing);
  E_fun_MOXA_Start_Analyze();
  state.AnalysisFinished();

  outcome.modeUsed = request.mode;
  if (request.mode != PassMode::AnalyzeOnly) {
    if (request.mode == PassMode::Intelligent) {
      outcome.analysisLine = AnalysisSummaryLine();
      const std::optional<std::string> last = common::ReadLastHistoryLine(request.historyFile);
      std::optional<std::string_view> lastView;
      if (last) lastView = *last;
      const common::CalendarDate today = request.today.value_or(common::LocalToday());
      outcome.modeUsed = common::DecideIntelligentMode(outcome.analysisLine, lastView, today) == common::kModeFast
                             ? PassMode::Fast
                             : PassMode::Depth;
    }
    state.SetPhase(Phase::Defragmenting);
    E_fun_MOXA_SetDefragMode(static_cast<int32_t>(outcome.modeUsed));
    E_fun_MOXA_Start_Defrag();
    state.SetPhase(Phase::Finishing);
    E_fun_MOXA_GetDefragLog();
  }

  state.SetPhase(Phase::Finishing);
  E_fun_QZ_Close_Volume();

  if (request.mode != PassMode::AnalyzeOnly) {
    outcome.defragLine = DefragSummaryLine();
    outcome.historyStatus = common::AppendHistoryLine(request.historyFile, outcome.defragLine);
  }
  state.SetPhase(Phase::Done);
  return outcome;
}

}  // namespace vornel::cli
