// Exports of the engine frame: run start and stop, callback registration, volume open and close,
// and the map set-up.
#include "engine/interface/EngineState.h"
#include "engine/interface/ExportGuard.h"
#include "engine/interface/Vornel.h"

using vornel::Engine;
using vornel::EngineState;
using vornel::Guarded;

extern "C" {

// Starts a new run by clearing both stop flags, the target list and the summary. Callbacks, the
// open volume, the map and WillDefragCount are left as they are. Returns 0, also when the body
// throws.
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Init(void) {
  return Guarded<int32_t>(0, [] {
    EngineState& e = Engine();
    e.StopFlag.store(0);
    e.LoopStopFlag.store(0);
    e.TargetList.clear();
    e.Summary = vornel::PassSummary{};
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Stop(void) {
  // Called from another thread while the worker polls: two atomic stores, nothing else.
  return Guarded<int32_t>(0, [] {
    EngineState& e = Engine();
    // StopFlag is checked by E_fun_MOXA_Start_Defrag before the pass starts, and LoopStopFlag by
    // the pass before each file, so a stop ends the pass at the next file.
    e.StopFlag.store(1);
    e.LoopStopFlag.store(1);
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_GetAnalyze_Info(uint32_t* scanned, uint32_t* fragmented,
                                                                uint32_t* fragmentedCells) {
  // This check sits outside Guarded, so a null pointer returns 0 before anything is written.
  if (scanned == nullptr || fragmented == nullptr || fragmentedCells == nullptr) return 0;
  return Guarded<int32_t>(0, [=] {
    const vornel::PassSummary& s = Engine().Summary;
    *scanned = s.ScannedCount;
    *fragmented = s.FragmentedAfterAnalysis;
    *fragmentedCells = s.FragmentedCellsAfterAnalysis;
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_CB(VornelScannedCB scanned, VornelAnalyzedCB analyzed,
                                                   VornelFileAnalyzedCB fileAnalyzed, VornelFileMoveCB fileMove,
                                                   VornelProgressCB progress, VornelDefragLogCB defragLog) {
  return Guarded<int32_t>(0, [=] {
    vornel::CallbackRegistry& cb = Engine().Callbacks;
    cb.Scanned = scanned;
    cb.Analyzed = analyzed;
    cb.FileAnalyzed = fileAnalyzed;
    // A null fileMove, progress or defragLog keeps the earlier registration, but scanned, analyzed
    // and fileAnalyzed are always overwritten, even with null.
    if (fileMove) {
      cb.FileMove = fileMove;
      cb.fileMoveHookInstalled = true;
    }
    if (progress) cb.Progress = progress;
    if (defragLog) cb.DefragLog = defragLog;
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Init(void) {
  return Guarded<int32_t>(0, [] {
    // Only sets the map-hook flag; the caller's map slots come from
    // E_fun_QZ_Init_Grid_SetGridColor_CB.
    vornel::InstallMapHooks(Engine());
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Init_Grid_SetGridColor_CB(VornelGridCellCB gridCell,
                                                                  VornelCingulumCB scanFileCingulum,
                                                                  VornelCingulumCB gridCingulum,
                                                                  VornelFileFragmentCingulumCB fileFragment) {
  return Guarded<int32_t>(0, [=] {
    // All four slots are overwritten, so passing null clears a slot.
    vornel::CallbackRegistry& cb = Engine().Callbacks;
    cb.GridCell = gridCell;
    cb.ScanFileCingulum = scanFileCingulum;
    cb.GridCingulum = gridCingulum;
    cb.FileFragmentCingulum = fileFragment;
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Open_Volume(const char* volumeName) {
  return Guarded<int32_t>(0, [volumeName] {
    EngineState& e = Engine();
    // A null name is refused like any other name that is not a letter and a colon.
    if (!vornel::OpenVolume(e.ops, volumeName ? volumeName : "", e.Volume)) return 0;
    // A geometry failure returns 0 and leaves the volume open, and E_fun_QZ_Close_Volume clears
    // it. Otherwise ReadBitmap's result is returned unchanged.
    if (!vornel::ReadGeometry(e.ops, e.Volume)) return 0;
    return vornel::ReadBitmap(e.ops, e.Volume);
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Close_Volume(void) {
  return Guarded<int32_t>(0, [] {
    EngineState& e = Engine();
    // The grid is released first, so HookFileMoved reports nothing after this. WillDefragCount is
    // zeroed, so a later E_fun_QZ_Grid_ReInit starts from 0.
    e.Map.Release();
    e.WillDefragCount = 0;
    vornel::ClearVolume(e.ops, e.Volume);
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Grid_ReInit(uint32_t cellCount) {
  return Guarded<int32_t>(0, [cellCount] {
    EngineState& e = Engine();
    // The grid is sized from WillDefragCount, so the count must be taken before this call.
    e.Map.ReInit(cellCount, e.WillDefragCount);
    return 0;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_ScanFile_Cingulum_ReInit(void) {
  return Guarded<int32_t>(0, [] {
    // After zeroing, the next scan band is reported unless it is all zero.
    Engine().Map.LastScanCingulum = {0, 0, 0, 0};
    return 0;
  });
}

}  // extern "C"
