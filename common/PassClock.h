// What the status display computes while a pass runs: the progress bar from the stage progress
// reports, the progress accumulated over the stages, and the two-second tick with the elapsed
// time, the remaining-time estimate and the large-file hint. Time comes in as milliseconds of a
// steady clock, so callers and tests choose the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornel::common {

class StageProgress {
 public:
  // At the start of a pass: nothing accumulated yet.
  void Start() { accumulated_ = 0; }
  // A ProgressCB report. (index 0, total 0, percent 100) is the end of the pass: the bar fills
  // and nothing is accumulated. At index 0 the bar's maximum becomes total, capped at 100.
  void OnProgress(uint32_t index, uint32_t total, uint32_t percent);
  // The end-of-pass display resets the bar.
  void Clear() { position_ = 0; }

  int32_t Position() const { return position_; }
  int32_t Maximum() const { return maximum_; }
  // Up to 100 per stage with work, 400 for four full stages.
  int32_t Accumulated() const { return accumulated_; }

 private:
  int32_t position_ = 0;
  int32_t maximum_ = 100;
  int32_t accumulated_ = 0;
};

class ElapsedClock {
 public:
  static constexpr int64_t kTickMilliseconds = 2000;

  struct Tick {
    int64_t elapsedSeconds = 0;
    std::string elapsedText;                  // ElapsedText of the elapsed time
    std::optional<int64_t> remainingMinutes;  // an estimate worth showing (not 0)
    bool largeFileHint = false;               // the same file label as at the previous tick
    std::string label;                        // the whole label text as the desktop program shows it
  };

  void Start(int64_t nowMs);
  // A move announcement (FileMoveCB event 1): the first one starts the estimate and the hint.
  void OnMoveAnnounced(std::string_view text);
  // One timer tick. currentFileLabel: what the current-file label shows now.
  Tick OnTick(int64_t nowMs, std::string_view currentFileLabel, int64_t accumulatedProgress);

 private:
  int64_t startMs_ = 0;
  std::optional<int64_t> markMs_;
  std::string lastFileLabel_;  // empty until the first move announcement
};

}  // namespace vornel::common
