/*
 * Drives one pass through the library exports in a fixed order of steps, each wrapped so that the
 * before hook can stop the pass there and the after hook sees each step that ran. An intelligent
 * pass picks its library mode from the analysis summary and the history's last line. The end hook
 * runs only when every step ran, and RecordPassInHistory appends the defragmentation summary to
 * the history.
 */
#include "common/PassRun.h"

#include <array>

#include "common/IntelligentMode.h"

namespace vornel::common {
namespace {

// The programs' buffer for a summary line.
constexpr std::size_t kSummaryBufferSize = 260;

template <typename Export>
std::string SummaryLine(Export fill) {
  std::array<char, kSummaryBufferSize> buffer{};
  fill(buffer.data());
  // The last byte is zeroed whatever the export wrote, so the string stops within the buffer at
  // 259 characters at most.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

LibraryMode DecideFromHistory(const LibraryExports& library, const PassRequest& request, std::string& analysisLine) {
  analysisLine = AnalysisSummaryLine(library);
  const std::optional<std::string> last = ReadLastHistoryLine(request.historyFile);
  std::optional<std::string_view> lastView;
  if (last) lastView = *last;
  return DecideIntelligentMode(analysisLine, lastView, request.today.value_or(LocalToday()));
}

}  // namespace

std::string AnalysisSummaryLine(const LibraryExports& library) { return SummaryLine(library.MOXA_GetAnalyze_InfoLog); }
std::string DefragSummaryLine(const LibraryExports& library) { return SummaryLine(library.MOXA_GetDefrag_InfoLog); }

PassOutcome RunPass(const LibraryExports& library, const PassRequest& request, const PassHooks& hooks) {
  PassOutcome outcome;
  // Runs one step between its hooks; false when the caller ended the pass before it.
  const auto step = [&hooks](PassStep which, const auto& call) {
    // A false from before skips both the call and the after hook, and RunPass then returns the
    // outcome gathered so far.
    if (hooks.before && !hooks.before(which)) return false;
    call();
    if (hooks.after) hooks.after(which);
    return true;
  };
  const LibraryCallbacks& cb = request.callbacks;

  if (!step(PassStep::Init, [&] { library.MOXA_Init(); })) return outcome;
  if (!step(PassStep::PassCallbacks, [&] {
        library.MOXA_Start_CB(cb.scanned, cb.analyzed, cb.fileAnalyzed, cb.fileMove, cb.progress, cb.defragLog);
      }))
    return outcome;
  bool goOn = true;
  if (!step(PassStep::Targets,
            [&] {
              for (const std::string& target : request.targets) {
                // A nonzero return is taken as accepted; with no refused hook, or one answering
                // true, a refused target is passed over.
                if (library.MOXA_AddFiles(target.c_str()) != 0 || !hooks.refused) continue;
                if (!hooks.refused(target)) {
                  outcome.refusedTarget = target;
                  // Returning only leaves the lambda, so step still reports true and runs the
                  // after hook; goOn is what stops the pass after it.
                  goOn = false;
                  return;
                }
              }
            }) ||
      !goOn)
    return outcome;
  if (!step(PassStep::Count, [&] {
        outcome.fileCount = library.MOXA_GetWillDefragFileCount();
        if (hooks.counted) hooks.counted(outcome.fileCount);
      }))
    return outcome;
  if (!step(PassStep::MapInit, [&] { library.QZ_Init(); })) return outcome;
  if (!step(PassStep::MapCallbacks,
            [&] { library.QZ_Init_Grid_SetGridColor_CB(cb.gridCell, cb.scanBand, cb.gridBand, cb.fileFragment); }))
    return outcome;
  // Without mapCells this step is left out entirely, so neither hook ever sees MapCells.
  if (request.mapCells && !step(PassStep::MapCells, [&] { library.QZ_Grid_ReInit(*request.mapCells); })) return outcome;
  if (!step(PassStep::ScanBand, [&] { library.QZ_ScanFile_Cingulum_ReInit(); })) return outcome;
  if (!step(PassStep::Analyze, [&] { library.MOXA_Start_Analyze(); })) return outcome;

  if (Defragments(request.mode)) {
    std::optional<LibraryMode> mode = ToLibraryMode(request.mode);
    // Only intelligent has no library mode here, so fast and depth skip ChooseMode and its hooks;
    // for intelligent, the step's call fills mode before SetMode reads it.
    if (!mode && !step(PassStep::ChooseMode, [&] { mode = DecideFromHistory(library, request, outcome.analysisLine); }))
      return outcome;
    outcome.modeUsed = mode;
    if (!step(PassStep::SetMode, [&] { library.MOXA_SetDefragMode(static_cast<std::int32_t>(*mode)); })) return outcome;
    if (!step(PassStep::Defragment, [&] { library.MOXA_Start_Defrag(); })) return outcome;
    if (!step(PassStep::DefragLog, [&] { library.MOXA_GetDefragLog(); })) return outcome;
  }
  if (!step(PassStep::CloseVolume, [&] { library.QZ_Close_Volume(); })) return outcome;
  if (hooks.end) hooks.end(outcome);
  return outcome;
}

PassHistory RecordPassInHistory(const LibraryExports& library, const std::filesystem::path& historyFile, bool write) {
  PassHistory history;
  history.line = DefragSummaryLine(library);
  if (write) history.status = AppendHistoryLine(historyFile, history.line);
  return history;
}

}  // namespace vornel::common
