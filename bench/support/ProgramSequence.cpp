#include "bench/support/ProgramSequence.h"

#include <ctime>

#include "engine/interface/Vornel.h"

namespace vornel::bench {
namespace {

std::uint64_t gCalls = 0;  // the program thins its callbacks out itself; here they only count

int32_t VORNEL_CALL OnText(const char*, uint32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnFile(const char*, uint32_t, int32_t, int32_t, int32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnMove(const char*, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return static_cast<int32_t>(++gCalls);
}
int32_t VORNEL_CALL OnProgress(int32_t, uint32_t, uint32_t, uint32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnCell(int32_t, uint32_t, uint32_t, int32_t) { return static_cast<int32_t>(++gCalls); }
int32_t VORNEL_CALL OnBand(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return static_cast<int32_t>(++gCalls);
}
int32_t VORNEL_CALL OnSegment(uint32_t, uint32_t, uint32_t) { return static_cast<int32_t>(++gCalls); }

}  // namespace

void PrepareAnalysis(const char* target, std::uint32_t cells, bool withPassCallbacks) {
  E_fun_MOXA_Init();
  E_fun_MOXA_Start_CB(OnText, OnText, OnFile, withPassCallbacks ? OnMove : nullptr,
                      withPassCallbacks ? OnProgress : nullptr, nullptr);
  E_fun_MOXA_AddFiles(target);
  E_fun_MOXA_GetWillDefragFileCount();
  E_fun_QZ_Init();
  E_fun_QZ_Init_Grid_SetGridColor_CB(OnCell, OnBand, OnBand, OnSegment);
  E_fun_QZ_Grid_ReInit(cells);
  E_fun_QZ_ScanFile_Cingulum_ReInit();
}

std::uint64_t CallbackCount() { return gCalls; }

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace vornel::bench
