/*
 * Collects the library's reports for one run under a single mutex. Each callback updates the live
 * RunSnapshot, and readers get whole copies through Snapshot and MovedFiles. Report texts are
 * parsed for their path, and move announcements also for their stage number. Failed moves are
 * sorted into excluded, skipped or failed through the check set before the run. The elapsed clock
 * lives in the same state, so Tick sees the latest label and accumulated progress.
 */
#include "tools/RunState.h"

#include <cstring>

#include "engine/interface/VornelProtocol.h"

namespace vornel::cli {

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Returns 1 to 4 for the first of the four stage titles the text starts with, and 0 for a null
// text or no match.
int StageOf(const char* text) {
  if (!text) return 0;
  for (int i = 0; i < 4; ++i)
    if (StartsWith(text, kStageTitles[i])) return i + 1;
  return 0;
}

// The path a report text names: the text without its "Scanned: ", "Analyzed: " or stage title.
std::string PathOf(const char* text) {
  if (!text) return {};
  for (const char* prefix : {kScannedPrefix, kAnalyzedPrefix})
    if (StartsWith(text, prefix)) return text + std::strlen(prefix);
  // Stage titles are tried after the scan prefixes, and a text that matches none of them is taken
  // whole as the path.
  if (const int stage = StageOf(text)) return text + std::strlen(kStageTitles[stage - 1]);
  return text;
}

}  // namespace

void RunState::OnScanned(const char* text, uint32_t count) {
  std::lock_guard lock(mutex_);
  live_.scannedCount = count;
  // The label keeps the full text, prefix included, while currentFile drops the prefix.
  live_.fileLabel = text ? text : "";
  live_.currentFile = PathOf(text);
}

void RunState::OnAnalyzed(const char* text, uint32_t ordinal) {
  std::lock_guard lock(mutex_);
  live_.currentFile = PathOf(text);
  // The path follows every analysed file, but the label changes only at every 50th ordinal, such
  // as 0, 50 and 100.
  if (ordinal % 50 == 0) live_.fileLabel = text ? text : "";
}

void RunState::OnGridCell(int32_t changed, uint32_t cell, uint32_t colour, int32_t origin) {
  std::lock_guard lock(mutex_);
  live_.map.Apply(changed, cell, colour, origin);
  if (origin == kCellFromAnalysis) ++live_.analysedCount;
}

void RunState::OnFileAnalyzed(int32_t fragmented, int32_t unmovable, int32_t directory) {
  std::lock_guard lock(mutex_);
  ClassCounts& c = live_.classes;
  // Each file counts in exactly one class, taking the first match in the order directory,
  // unmovable, fragmented, and otherwise contiguous.
  ++(directory ? c.directory : unmovable ? c.unmovable : fragmented ? c.fragmented : c.contiguous);
}

void RunState::OnFileMove(const char* text, int32_t event, int32_t outcome) {
  std::lock_guard lock(mutex_);
  if (event == kMoveAnnounced) {
    const std::string label = text ? text : "";
    live_.fileLabel = label;
    live_.currentFile = PathOf(text);
    if (const int stage = StageOf(text)) live_.stage = stage;
    clock_.OnMoveAnnounced(label);
  }
  // An announcement and an outcome are checked independently, so one call can update both.
  if (outcome == kOutcomeMoved || outcome == kOutcomeExtentMoved)
    ++live_.movedCount;
  else if (outcome >= kOutcomeForwardFailed && outcome <= kOutcomeExtentFailed) {
    const std::optional<HeldMove> held = excluded_ ? excluded_(text ? text : "") : std::nullopt;
    if (held && held->rule == HoldRule::Excluded) {
      ++live_.excludedMoves;
      // Files are counted through sets of paths, so a file with three held-back moves adds three
      // moves but only one file.
      excludedPaths_.insert(held->path);
      live_.excludedFiles = static_cast<uint32_t>(excludedPaths_.size());
    } else if (held) {
      ++live_.skippedMoves;
      skippedPaths_.insert(held->path);
      live_.skippedFiles = static_cast<uint32_t>(skippedPaths_.size());
    } else {
      ++live_.failedMoves;
    }
  }
}

void RunState::SetExclusionCheck(ExclusionCheck excluded) {
  std::lock_guard lock(mutex_);
  excluded_ = std::move(excluded);
}

void RunState::OnProgress(uint32_t index, uint32_t total, uint32_t percent) {
  std::lock_guard lock(mutex_);
  live_.progress.OnProgress(index, total, percent);
}

void RunState::OnDefragLog(const char* text, int32_t kind, uint32_t total) {
  std::lock_guard lock(mutex_);
  // A null text starts a new log: earlier entries are dropped and room is reserved for total
  // entries.
  if (!text) {
    moved_.clear();
    moved_.reserve(total);
    return;
  }
  moved_.push_back(MovedFile{text, kind});
}

void RunState::SetPhase(Phase phase) {
  std::lock_guard lock(mutex_);
  live_.phase = phase;
}

void RunState::SetWillDefragCount(uint32_t count) {
  std::lock_guard lock(mutex_);
  live_.willDefragCount = count;
}

void RunState::AnalysisFinished() {
  std::lock_guard lock(mutex_);
  // This is a copy, so later map changes during the pass leave it unchanged.
  live_.mapAfterAnalysis = live_.map;
}

RunSnapshot RunState::Snapshot() const {
  std::lock_guard lock(mutex_);
  return live_;
}

void RunState::StartClock(int64_t nowMs) {
  std::lock_guard lock(mutex_);
  live_.progress.Start();
  clock_.Start(nowMs);
}

common::ElapsedClock::Tick RunState::Tick(int64_t nowMs) {
  std::lock_guard lock(mutex_);
  // The tick reads the label and accumulated progress under the same lock the callbacks write them
  // under.
  return clock_.OnTick(nowMs, live_.fileLabel, live_.progress.Accumulated());
}

std::vector<MovedFile> RunState::MovedFiles() const {
  std::lock_guard lock(mutex_);
  return moved_;
}

}  // namespace vornel::cli
