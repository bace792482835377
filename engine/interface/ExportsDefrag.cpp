// Exports of the defragmentation: the mode, the target-list pass and the whole-volume procedure.
#include "engine/defrag/DefragModes.h"
#include "engine/defrag/TargetListPass.h"
#include "engine/defrag/VolumeDefragmentation.h"
#include "engine/interface/EngineState.h"
#include "engine/interface/ExportGuard.h"
#include "engine/interface/Vornel.h"

using vornel::Engine;
using vornel::EngineState;
using vornel::Guarded;

extern "C" {

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_SetDefragMode(int32_t mode) {
  return Guarded<int32_t>(1, [mode] {
    vornel::SetDefragMode(Engine().Volume, mode);
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_Defrag(void) {
  return Guarded<int32_t>(1, [] {
    EngineState& e = Engine();
    // The pass's own result (0 when a volume could not be opened) shows in the callbacks only.
    if (!e.StopRequested()) vornel::TargetListPass(e);
    e.Summary.FragmentedAfterDefrag = e.Volume.Tally.fragmentedSeen;
    e.Summary.FragmentedCellsAfterDefrag = e.Map.CountRedCells();
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Start_Defrag(void) {
  return Guarded<int32_t>(1, [] { return vornel::VolumeDefragmentation(Engine()); });
}

}  // extern "C"
