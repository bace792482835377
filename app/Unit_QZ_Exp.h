// The library exports the program uses, as one table of function pointers.
//
// The program links the library at load time and calls through Real(), which holds the exports
// themselves. Tests hand the window a table whose entries record each call and then forward to
// the same exports, so the order of the calls a pass makes can be checked.
#pragma once

#include "engine/interface/Vornel.h"

struct QZ_Exp {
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

  // The library's own exports.
  static const QZ_Exp& Real();
};
