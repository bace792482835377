/*
 * Builds the table whose entries point straight at the library's exports, once, on first use. The
 * initialiser must follow the member order of QZ_Exp.
 */
#include "Unit_QZ_Exp.h"

const QZ_Exp& QZ_Exp::Real() {
  // A function-local static is initialised only once, even across threads, so every caller gets
  // the same table.
  static const QZ_Exp exports{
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
