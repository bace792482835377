// The reports every stage makes, each skipped when its hook is not installed.
#include "engine/defrag/PassState.h"
#include "engine/interface/EngineState.h"
#include "engine/volume/AnalysisVisitor.h"

namespace vornel {

// Title and name are joined in run.text, which the next report overwrites, so the hook receives a
// pointer into a reused buffer.
void AnnounceMove(PassState& run, const char* title, std::string_view name, std::uint32_t count, std::uint64_t lcn,
                  std::uint64_t length) {
  if (!run.engine.Callbacks.fileMoveHookInstalled) return;
  run.text.assign(title);
  run.text.append(name);
  // Phase 1 with outcome 0 marks an announcement; the length is narrowed to 32 bits for the hook.
  HookFileMove(run.engine, run.text.c_str(), 1, 0, count, lcn, static_cast<std::uint32_t>(length));
}

void ReportMoveResult(PassState& run, std::string_view name, int outcome, std::uint64_t lcn, std::uint64_t length) {
  if (!run.engine.Callbacks.fileMoveHookInstalled) return;
  run.text.assign(name);
  // Phase 2 carries the outcome with a count of 1.
  HookFileMove(run.engine, run.text.c_str(), 2, outcome, 1, lcn, static_cast<std::uint32_t>(length));
}

void ReportFileMoved(PassState& run, const FileRecord& file, int result) {
  // This report is gated by the map hooks flag, not the file move hook flag.
  if (!run.engine.Callbacks.mapHooksInstalled) return;
  HookFileMoved(run.engine, file.Path, file.Ordinal, result);
}

void RecordCellStats(PassState& run, const FileRecord& file, int status, int stage) {
  // No hook flag is checked here.
  CellStatsRecordMove(run.engine, file, status, stage);
}

}  // namespace vornel
