// The per-file visitor of both analyses, and the band update after a successful combine.
//
// The visitor files each record into the volume context's lists, counts it into the scan tally,
// has it tallied into its map cell and announced, and decides when the scan band, the grid band
// and the fragment bar are sent. The band arithmetic is fixed by what callers draw: shares are
// truncated toward zero, the file that completes a band cell is not counted in that cell, and the
// average band uses unsigned integer division.
#pragma once

#include "engine/volume/FileRecord.h"
#include "engine/volume/FileWalk.h"

namespace vornel {

struct EngineState;

// part / whole x 100 truncated toward zero, the percentage every band and fragment bar shows;
// exact for whole percents; 0 when whole is 0.
std::uint32_t TruncatedPercent(std::uint64_t part, std::uint64_t whole);

// Pacing pauses of the map animation, in milliseconds (taken through VolumeOps::Sleep).
inline constexpr std::uint32_t kBandCellPauseMs = 50;
inline constexpr std::uint32_t kFragmentSegmentPauseMs = 30;
// Every this many records the scan band is sent; every this many fragmented files, the fragment bar.
inline constexpr std::uint32_t kScanBandEvery = 100;
inline constexpr std::uint32_t kFragmentBarEvery = 50;

// Files the record (moved into ScannedList), counts it and reports it. Returns 1 (go on).
int AnalyzeFileVisitor(EngineState& engine, FileRecord& record);

// After a move of stage 1 or 4 of the pass: a successful move (status 1 or 2) turns one fragmented
// count of the record's band cell and of the tally into a contiguous one and resends both bands.
// Does nothing for a record whose band cell never completed, or without a map grid. Returns 1.
int CellStatsRecordMove(EngineState& engine, const FileRecord& record, int status, int stage);

// The walks' visitor for both analyses.
class AnalysisVisitor final : public RecordVisitor {
 public:
  explicit AnalysisVisitor(EngineState& engine) : engine_(engine) {}
  int Visit(FileRecord& record, Handle file) override;

 private:
  EngineState& engine_;
};

}  // namespace vornel
