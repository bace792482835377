#include "engine/volume/AnalysisVisitor.h"

#include <limits>
#include <utility>

#include "engine/interface/Callbacks.h"
#include "engine/interface/EngineState.h"

namespace vornel {

// Integer arithmetic where it cannot overflow: a floating-point quotient times 100 truncates 29/100
// to 28 (0.29 * 100 is 28.999...).
std::uint32_t TruncatedPercent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  if (part <= std::numeric_limits<std::uint64_t>::max() / 100) return static_cast<std::uint32_t>(part * 100 / whole);
  return static_cast<std::uint32_t>(static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

namespace {

// An analysis always sets both copies to at least 1; a tally that never saw one still divides safely.
std::uint32_t FilesPerBandCell(const ScanTally& tally) { return tally.filesPerCell == 0 ? 1 : tally.filesPerCell; }

void SendScanBand(EngineState& engine, const ScanTally& t) {
  HookScanCingulum(engine, TruncatedPercent(t.fragmentedSeen, t.filesSeen),
                   TruncatedPercent(t.contiguousSeen, t.filesSeen), TruncatedPercent(t.unmovableSeen, t.filesSeen),
                   TruncatedPercent(t.directoriesSeen, t.filesSeen));
}

// A completed band cell: its band, its statistics, the pause, and the average once all completed.
void CompleteBandCell(EngineState& engine, ScanTally& t) {
  const std::uint32_t perCell = FilesPerBandCell(t);
  const std::uint32_t fragmented = TruncatedPercent(t.cellFragmented, perCell);
  const std::uint32_t contiguous = TruncatedPercent(t.cellContiguous, perCell);
  const std::uint32_t unmovable = TruncatedPercent(t.cellUnmovable, perCell);
  const std::uint32_t directories = TruncatedPercent(t.cellDirectories, perCell);
  HookGridCingulum(engine, fragmented, contiguous, unmovable, directories);
  engine.Volume.CellStatsList.push_back(
      CellStats{t.cellDirectories, t.cellUnmovable, t.cellFragmented, t.cellContiguous});
  t.cellDirectories = t.cellUnmovable = t.cellFragmented = t.cellContiguous = 0;
  engine.ops.Sleep(kBandCellPauseMs);
  t.sumFragmentedPct += fragmented;
  t.sumContiguousPct += contiguous;
  t.sumUnmovablePct += unmovable;
  t.sumDirectoriesPct += directories;
  t.cellsCompleted += 1;
  if (t.cellsCompleted == t.cellCount) {
    HookGridCingulum(engine, t.sumFragmentedPct / t.cellCount, t.sumContiguousPct / t.cellCount,
                     t.sumUnmovablePct / t.cellCount, t.sumDirectoriesPct / t.cellCount);
    t.bandFinished = 1;
    t.sumFragmentedPct = t.sumContiguousPct = t.sumUnmovablePct = t.sumDirectoriesPct = 0;
    t.cellsCompleted = 0;
  }
}

// The fragment bar of a sampled fragmented file: its own extents while the grid band runs, an even
// bar of the average extent count once it has finished.
void SendFragmentBar(EngineState& engine, const ScanTally& t, const FileRecord& record) {
  if (t.bandFinished == 0) {
    for (std::size_t i = 0; i < record.Extents.size(); ++i) {
      HookFileFragment(engine, static_cast<std::uint32_t>(i),
                       TruncatedPercent(record.Extents[i].Length, record.TotalClusters));
      engine.ops.Sleep(kFragmentSegmentPauseMs);
    }
    return;
  }
  const std::uint32_t average = t.fragmentedSeen == 0 ? 0 : t.fragmentedExtents / t.fragmentedSeen;
  if (average == 0) return;
  const std::uint32_t share = 100 / average;
  for (std::uint32_t i = 0; i < average; ++i) {
    HookFileFragment(engine, i, share);
    engine.ops.Sleep(kFragmentSegmentPauseMs);
  }
}

}  // namespace

int AnalyzeFileVisitor(EngineState& engine, FileRecord& record) {
  VolumeContext& volume = engine.Volume;
  ScanTally& t = volume.Tally;
  const auto index = static_cast<std::uint32_t>(volume.ScannedList.size());
  volume.ScannedList.push_back(std::move(record));
  const FileRecord& r = volume.ScannedList.back();
  const std::uint32_t n = index + 1;
  t.filesSeen += 1;

  // The file that completes a band cell is not counted in that cell's band.
  const bool countInCell = n % FilesPerBandCell(t) != 0;
  int fragmented = 0, unmovable = 0, directory = 0;
  if (r.IsDirectory) {
    t.directoriesSeen += 1;
    directory = 1;
    if (countInCell) t.cellDirectories += 1;
  } else if (r.Excluded) {
    t.unmovableSeen += 1;
    unmovable = 1;
    if (countInCell) t.cellUnmovable += 1;
  } else if (r.Extents.size() >= 2) {
    volume.FragmentedList.push_back(index);
    t.fragmentedSeen += 1;
    t.fragmentedExtents += static_cast<std::uint32_t>(r.Extents.size());
    fragmented = 1;
    if (countInCell) t.cellFragmented += 1;
  } else {
    volume.ContiguousList.push_back(index);
    t.contiguousSeen += 1;
    if (countInCell) t.cellContiguous += 1;
  }

  if (!engine.Callbacks.mapHooksInstalled) return 1;
  HookFileAnalyzed(engine, r.Path, r.Ordinal, fragmented, unmovable, directory);
  if (n % kScanBandEvery == 0) SendScanBand(engine, t);
  if (!countInCell && t.bandFinished == 0) CompleteBandCell(engine, t);
  if (fragmented == 1 && t.fragmentedSeen % kFragmentBarEvery == 0) SendFragmentBar(engine, t, r);
  return 1;
}

int CellStatsRecordMove(EngineState& engine, const FileRecord& record, int status, int stage) {
  // Without a map grid (never made, or released by E_fun_QZ_Close_Volume) the cell statistics belong to
  // no map any more: nothing changes and no band is sent.
  if (!engine.Map.Exists()) return 1;
  ScanTally& t = engine.Volume.Tally;
  std::vector<CellStats>& cells = engine.Volume.CellStatsList;
  const std::uint32_t perCell = FilesPerBandCell(t);
  const std::size_t k = record.Ordinal / perCell;
  if (k >= cells.size()) return 1;
  const bool moved = (status == kOutcomeMoved || status == kOutcomeExtentMoved) && (stage == 1 || stage == 4);
  if (!moved) return 1;
  CellStats& cell = cells[k];
  if (cell.fragmented > 0) cell.fragmented -= 1;
  cell.contiguous += 1;
  if (t.fragmentedSeen > 0) t.fragmentedSeen -= 1;
  t.contiguousSeen += 1;
  if (!engine.Callbacks.mapHooksInstalled) return 1;
  HookGridCingulum(engine, TruncatedPercent(cell.fragmented, perCell), TruncatedPercent(cell.contiguous, perCell),
                   TruncatedPercent(cell.unmovable, perCell), TruncatedPercent(cell.directories, perCell));
  SendScanBand(engine, t);
  return 1;
}

int AnalysisVisitor::Visit(FileRecord& record, Handle /*file*/) { return AnalyzeFileVisitor(engine_, record); }

}  // namespace vornel
