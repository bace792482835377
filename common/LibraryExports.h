// The library exports a pass uses, as one table of function pointers.
//
// The code that runs a pass (common/PassRun.h) calls the library only through this table, so it
// links no export itself: the programs hand it the shared library's exports, the tests and
// benchmarks the static engine's, and a test may hand it a table whose entries record each call
// before forwarding it.
#pragma once

#include "engine/interface/Vornel.h"

namespace vornel::common {

struct LibraryExports {
  decltype(&E_fun_MOXA_Init) MOXA_Init;
  decltype(&E_fun_MOXA_Start_CB) MOXA_Start_CB;
  decltype(&E_fun_MOXA_AddFiles) MOXA_AddFiles;
  decltype(&E_fun_MOXA_GetWillDefragFileCount) MOXA_GetWillDefragFileCount;
  decltype(&E_fun_MOXA_Start_Analyze) MOXA_Start_Analyze;
  decltype(&E_fun_MOXA_Start_GetAnalyze_Info) MOXA_Start_GetAnalyze_Info;
  decltype(&E_fun_MOXA_SetDefragMode) MOXA_SetDefragMode;
  decltype(&E_fun_MOXA_Start_Defrag) MOXA_Start_Defrag;
  decltype(&E_fun_MOXA_Stop) MOXA_Stop;
  decltype(&E_fun_MOXA_GetDefragLog) MOXA_GetDefragLog;
  decltype(&E_fun_MOXA_GetSimpleDefragReport) MOXA_GetSimpleDefragReport;
  decltype(&E_fun_MOXA_GetDefrag_InfoLog) MOXA_GetDefrag_InfoLog;
  decltype(&E_fun_MOXA_GetAnalyze_InfoLog) MOXA_GetAnalyze_InfoLog;
  decltype(&E_fun_MOXA_GetScanedFileFragmentInfoEx) MOXA_GetScanedFileFragmentInfoEx;
  decltype(&E_fun_MOXA_GetFileFragmentInfoEx) MOXA_GetFileFragmentInfoEx;
  decltype(&E_fun_QZ_Init) QZ_Init;
  decltype(&E_fun_QZ_Init_Grid_SetGridColor_CB) QZ_Init_Grid_SetGridColor_CB;
  decltype(&E_fun_QZ_Grid_ReInit) QZ_Grid_ReInit;
  decltype(&E_fun_QZ_ScanFile_Cingulum_ReInit) QZ_ScanFile_Cingulum_ReInit;
  decltype(&E_fun_QZ_Close_Volume) QZ_Close_Volume;

  // The exports of the library the caller links. Inline, so that only the code that asks for
  // them (a program, a test, a benchmark) links the exports; the static library common/ does not.
  static const LibraryExports& Real() {
    static const LibraryExports exports{
        E_fun_MOXA_Init,
        E_fun_MOXA_Start_CB,
        E_fun_MOXA_AddFiles,
        E_fun_MOXA_GetWillDefragFileCount,
        E_fun_MOXA_Start_Analyze,
        E_fun_MOXA_Start_GetAnalyze_Info,
        E_fun_MOXA_SetDefragMode,
        E_fun_MOXA_Start_Defrag,
        E_fun_MOXA_Stop,
        E_fun_MOXA_GetDefragLog,
        E_fun_MOXA_GetSimpleDefragReport,
        E_fun_MOXA_GetDefrag_InfoLog,
        E_fun_MOXA_GetAnalyze_InfoLog,
        E_fun_MOXA_GetScanedFileFragmentInfoEx,
        E_fun_MOXA_GetFileFragmentInfoEx,
        E_fun_QZ_Init,
        E_fun_QZ_Init_Grid_SetGridColor_CB,
        E_fun_QZ_Grid_ReInit,
        E_fun_QZ_ScanFile_Cingulum_ReInit,
        E_fun_QZ_Close_Volume,
    };
    return exports;
  }
};

}  // namespace vornel::common
