// The callback registry and the engine's internal hooks.
//
// The caller's ten slots are filled by the registering exports and never emptied by anything else.
// Engine code never calls a caller slot directly: it calls a hook below, which checks that the hook
// is installed and that the caller's slot is set, and shapes the arguments exactly as callers expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interface/Vornel.h"
#include "engine/interface/VornelProtocol.h"

namespace vornel {

struct EngineState;

struct CallbackRegistry {
  // Map group (E_fun_QZ_Init_Grid_SetGridColor_CB).
  VornelGridCellCB GridCell = nullptr;
  VornelCingulumCB ScanFileCingulum = nullptr;
  VornelCingulumCB GridCingulum = nullptr;
  VornelFileFragmentCingulumCB FileFragmentCingulum = nullptr;
  // Pass group (E_fun_MOXA_Start_CB).
  VornelScannedCB Scanned = nullptr;
  VornelAnalyzedCB Analyzed = nullptr;
  VornelFileAnalyzedCB FileAnalyzed = nullptr;
  VornelFileMoveCB FileMove = nullptr;
  VornelProgressCB Progress = nullptr;
  VornelDefragLogCB DefragLog = nullptr;

  // Internal hook slots, filled by the engine itself.
  bool mapHooksInstalled = false;         // HookFileAnalyzed, HookScanCingulum, HookGridCingulum,
                                          // HookFileFragment, HookFileMoved (E_fun_QZ_Init)
  bool fileScannedHookInstalled = false;  // HookFileScanned (the count of files to defragment)
  bool fileMoveHookInstalled = false;     // HookFileMove (a FileMoveCB was registered)

  std::string scratch;  // reused for "Scanned: " / "Analyzed: " texts, so a file costs no allocation
};

// E_fun_QZ_Init.
void InstallMapHooks(EngineState& engine);

// Each hook below is to be called only when its slot is installed (see the flags above).

// Tallies the file into its cell, then GridCellCB(changed, cell, colour, 1), AnalyzedCB, FileAnalyzedCB.
int HookFileAnalyzed(EngineState& engine, const std::string& path, std::uint32_t ordinal, int fragmented, int unmovable,
                     int directory);
// Passes the scan band on unless it equals LastScanCingulum.
int HookScanCingulum(EngineState& engine, std::uint32_t fragmentedPct, std::uint32_t contiguousPct,
                     std::uint32_t unmovablePct, std::uint32_t directoryPct);
int HookGridCingulum(EngineState& engine, std::uint32_t fragmentedPct, std::uint32_t contiguousPct,
                     std::uint32_t unmovablePct, std::uint32_t directoryPct);
int HookFileFragment(EngineState& engine, std::uint32_t segmentIndex, std::uint32_t percent);
// Folds a move's result into the file's cell and reports it with origin 2. Without a grid (after
// E_fun_QZ_Close_Volume released it) nothing changes and nothing is reported.
int HookFileMoved(EngineState& engine, const std::string& path, std::uint32_t ordinal, int result);
// "Scanned: " + path.
int HookFileScanned(EngineState& engine, std::string_view path, std::uint32_t count);
// Forwards to FileMoveCB and returns its result; 1 when the slot is empty.
int HookFileMove(EngineState& engine, const char* text, int event, int outcome, std::uint32_t count, std::uint64_t lcn,
                 std::uint32_t length);

}  // namespace vornel
