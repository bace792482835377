// What the library has reported so far in one run, written by the callbacks on the thread that
// drives the library and read by the display on the main thread. Every access takes the lock;
// readers take a snapshot.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/PassClock.h"
#include "tools/ClusterMap.h"

namespace vornel::cli {

enum class Phase { Starting, Counting, Analysing, Defragmenting, Finishing, Done };

struct MovedFile {
  std::string path;
  int kind = 0;  // 1 fragments combined, 2 moved forward
};

// The analysed entries by class, as FileAnalyzedCB reports them.
struct ClassCounts {
  uint32_t fragmented = 0, contiguous = 0, unmovable = 0, directory = 0;
};

struct RunSnapshot {
  Phase phase = Phase::Starting;
  int stage = 0;                 // 1..4 while defragmenting, from the move announcements
  uint32_t scannedCount = 0;     // running count of the target being counted
  uint32_t willDefragCount = 0;  // the count's result
  uint32_t analysedCount = 0;    // map reports of the analysis
  uint32_t movedCount = 0;       // moves reported as done
  uint32_t failedMoves = 0;      // moves reported as failed, but for those of excluded files
  uint32_t excludedMoves = 0;    // moves of excluded files, which the library refused as asked
  uint32_t excludedFiles = 0;    // the distinct files of those moves
  uint32_t skippedMoves = 0;     // moves of files left as they are for their large fragments
  uint32_t skippedFiles = 0;     // the distinct files of those moves
  std::string currentFile;       // the latest path any report named
  std::string fileLabel;         // the current-file label with the desktop program's throttles
  common::StageProgress progress;
  ClassCounts classes;
  ClusterMap map;
  std::optional<ClusterMap> mapAfterAnalysis;
};

class RunState {
 public:
  // Callbacks (library thread).
  void OnScanned(const char* text, uint32_t count);
  void OnAnalyzed(const char* text, uint32_t ordinal);
  void OnGridCell(int32_t changed, uint32_t cell, uint32_t colour, int32_t origin);
  void OnFileAnalyzed(int32_t fragmented, int32_t unmovable, int32_t directory);
  void OnFileMove(const char* text, int32_t event, int32_t outcome);
  void OnProgress(uint32_t index, uint32_t total, uint32_t percent);
  void OnDefragLog(const char* text, int32_t kind, uint32_t total);

  // Before the run: asked at each failed move with the file's name, gives the path of the file
  // and the rule when the library held the move back (--exclude, --skip-fragments-over), so it
  // counts as excluded or skipped rather than failed.
  enum class HoldRule { Excluded, Skipped };
  struct HeldMove {
    std::string path;
    HoldRule rule = HoldRule::Excluded;
  };
  using ExclusionCheck = std::function<std::optional<HeldMove>(const std::string& name)>;
  void SetExclusionCheck(ExclusionCheck excluded);

  // The driver (library thread).
  void SetPhase(Phase phase);
  void SetWillDefragCount(uint32_t count);
  void AnalysisFinished();  // keeps the map as it stands after the analysis

  // The display (main thread).
  RunSnapshot Snapshot() const;
  // The elapsed-time tick, every two seconds: feeds the program's label rules into the clock.
  common::ElapsedClock::Tick Tick(int64_t nowMs);
  void StartClock(int64_t nowMs);

  std::vector<MovedFile> MovedFiles() const;

  // Taken by every library report (the receivers) and by the display while it writes: a display
  // that cannot write (a full pipe, a paused terminal) holds the pass at its next report instead
  // of letting it run on unseen, and a stop asked meanwhile reaches the library before the pass
  // goes on. Always taken before the state's own lock.
  std::unique_lock<std::mutex> HoldReports() const { return std::unique_lock(reportGate_); }

 private:
  mutable std::mutex reportGate_;
  mutable std::mutex mutex_;
  RunSnapshot live_;
  common::ElapsedClock clock_;
  std::vector<MovedFile> moved_;
  ExclusionCheck excluded_;
  std::set<std::string> excludedPaths_;
  std::set<std::string> skippedPaths_;
};

}  // namespace vornel::cli
