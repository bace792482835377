/*
 * Turns engine events into calls of the caller's callbacks, reading the registry and the map held
 * in the one EngineState. Each caller slot is checked before use, so a slot left null just drops
 * that report. HookFileAnalyzed and HookFileMoved update the file's map cell first and then report
 * it. HookFileScanned and HookFileAnalyzed build their texts in the shared scratch string, which
 * the next such call overwrites. Most hooks return 0; HookFileScanned returns 1, and HookFileMove
 * returns the caller's result.
 */
#include "engine/interface/Callbacks.h"

#include "engine/interface/EngineState.h"

namespace vornel {

void InstallMapHooks(EngineState& engine) { engine.Callbacks.mapHooksInstalled = true; }

int HookFileAnalyzed(EngineState& engine, const std::string& path, std::uint32_t ordinal, int fragmented, int unmovable,
                     int directory) {
  CallbackRegistry& cb = engine.Callbacks;
  // Any nonzero flag counts as set; the tally gives the cell's changed state, index and colour.
  const CellUpdate cell = engine.Map.TallyFile(ordinal, fragmented != 0, unmovable != 0, directory != 0);
  // Origin 1 marks a cell update coming from the analysis.
  if (cb.GridCell) cb.GridCell(cell.changed, cell.cellIndex, cell.colour, 1);
  if (cb.Analyzed) {
    cb.scratch.assign(kAnalyzedPrefix);
    cb.scratch.append(path);
    cb.Analyzed(cb.scratch.c_str(), ordinal);
  }
  if (cb.FileAnalyzed) cb.FileAnalyzed(path.c_str(), ordinal, fragmented, unmovable, directory);
  return 0;
}

int HookScanCingulum(EngineState& engine, std::uint32_t fragmentedPct, std::uint32_t contiguousPct,
                     std::uint32_t unmovablePct, std::uint32_t directoryPct) {
  const std::array<std::uint32_t, 4> band{fragmentedPct, contiguousPct, unmovablePct, directoryPct};
  // A band equal to the last recorded one is not reported; after E_fun_QZ_ScanFile_Cingulum_ReInit
  // zeroes it, only an all-zero band is dropped.
  if (band == engine.Map.LastScanCingulum) return 0;
  if (engine.Callbacks.ScanFileCingulum)
    engine.Callbacks.ScanFileCingulum(fragmentedPct, kColourRed, contiguousPct, kColourGreen, unmovablePct, kColourGrey,
                                      directoryPct, kColourBlue);
  return 0;
}

int HookGridCingulum(EngineState& engine, std::uint32_t fragmentedPct, std::uint32_t contiguousPct,
                     std::uint32_t unmovablePct, std::uint32_t directoryPct) {
  if (engine.Callbacks.GridCingulum)
    engine.Callbacks.GridCingulum(fragmentedPct, kColourRed, contiguousPct, kColourGreen, unmovablePct, kColourGrey,
                                  directoryPct, kColourBlue);
  return 0;
}

int HookFileFragment(EngineState& engine, std::uint32_t segmentIndex, std::uint32_t percent) {
  if (engine.Callbacks.FileFragmentCingulum) engine.Callbacks.FileFragmentCingulum(segmentIndex, percent, kColourRed);
  return 0;
}

int HookFileMoved(EngineState& engine, const std::string& /*path*/, std::uint32_t ordinal, int result) {
  CellUpdate cell;
  // Only a result of exactly 1 counts as a successful move; when RecordMove reports no cell,
  // nothing is sent.
  if (!engine.Map.RecordMove(ordinal, result == 1, &cell)) return 0;
  if (engine.Callbacks.GridCell) engine.Callbacks.GridCell(cell.changed, cell.cellIndex, cell.colour, 2);
  return 0;
}

int HookFileScanned(EngineState& engine, std::string_view path, std::uint32_t count) {
  CallbackRegistry& cb = engine.Callbacks;
  if (cb.Scanned) {
    cb.scratch.assign(kScannedPrefix);
    cb.scratch.append(path);
    cb.Scanned(cb.scratch.c_str(), count);
  }
  return 1;
}

int HookFileMove(EngineState& engine, const char* text, int event, int outcome, std::uint32_t count, std::uint64_t lcn,
                 std::uint32_t length) {
  // With no slot set, 1 is returned, the same value a caller that accepts the move would give.
  if (!engine.Callbacks.FileMove) return 1;
  // The cluster number travels as two 32-bit halves: lcn 0x100000005 goes out as low 5 and high 1.
  return engine.Callbacks.FileMove(text, event, outcome, count, static_cast<std::uint32_t>(lcn),
                                   static_cast<std::uint32_t>(lcn >> 32), length);
}

}  // namespace vornel
