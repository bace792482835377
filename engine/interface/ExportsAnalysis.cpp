// Exports of the analysis: the target list and its count, the target-list analysis, and the
// whole-volume count and analysis.
#include "engine/analysis/TargetAnalysis.h"
#include "engine/analysis/TargetList.h"
#include "engine/analysis/VolumeAnalysis.h"
#include "engine/interface/EngineState.h"
#include "engine/interface/ExportGuard.h"
#include "engine/interface/Vornel.h"

using vornel::Engine;
using vornel::Guarded;

extern "C" {

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_AddFiles(const char* path) {
  // A null path names nothing that exists: refused like a missing one.
  if (path == nullptr) return 0;
  return Guarded<int32_t>(0, [path] { return vornel::AddTarget(Engine(), path); });
}

VORNEL_API uint32_t VORNEL_CALL E_fun_MOXA_GetWillDefragFileCount(void) {
  return Guarded<uint32_t>(0, [] { return vornel::CountFilesToDefragment(Engine()); });
}

VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_Analyze(void) {
  return Guarded<int32_t>(1, [] {
    vornel::AnalyzeTargetList(Engine());
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Init_Analyze(void) {
  return Guarded<int32_t>(1, [] {
    vornel::CountVolumeEntries(Engine());
    return 1;
  });
}

VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Start_Analyze(void) {
  return Guarded<int32_t>(1, [] {
    vornel::AnalyzeWholeVolume(Engine());
    return 1;
  });
}

}  // extern "C"
