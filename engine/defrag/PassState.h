// What one target-list pass carries from file to file and from stage to stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/VornelProtocol.h"
#include "engine/volume/FileRecord.h"

namespace vornel {

struct EngineState;

struct PassState {
  explicit PassState(EngineState& state) : engine(state) {}

  EngineState& engine;
  // Copies of the records, in FragmentedList order: moved whole by stage 1 (for stage 2), and
  // those stage 1 found no room for (for stage 4).
  std::vector<FileRecord> MovedInStage1;
  std::vector<FileRecord> NoRoomInStage1;
  // Drive prefix ("C:") of the volume open for the current stage; empty at each stage start.
  std::string CurrentVolumeKey;
  // False when the open volume's bitmap could not be read: its files are passed over.
  bool BitmapReady = false;
  std::string text;  // announcement texts, reused
};

// Reports shared by the stages. Each does nothing when its hook is not installed.
// FileMoveCB(title + name, 1, 0, count, lcn, length).
void AnnounceMove(PassState& run, const char* title, std::string_view name, std::uint32_t count, std::uint64_t lcn,
                  std::uint64_t length);
// FileMoveCB(name, 2, outcome, 1, lcn, length).
void ReportMoveResult(PassState& run, std::string_view name, int outcome, std::uint64_t lcn, std::uint64_t length);
// HookFileMoved(path, ordinal, result): the file's map cell.
void ReportFileMoved(PassState& run, const FileRecord& file, int result);
// CellStatsRecordMove(file, status, stage): the bands and class counts (nothing without a map grid).
void RecordCellStats(PassState& run, const FileRecord& file, int status, int stage);

// The stage operations, for one eligible file whose volume is open with a bitmap copy.
void CombineFragments(PassState& run, const FileRecord& file);                                              // stage 1
void MoveForward(PassState& run, const FileRecord& file, std::size_t i, std::size_t n, const char* title);  // 2, 3
void CombineStubbornFragments(PassState& run, const FileRecord& file);                                      // stage 4

}  // namespace vornel
