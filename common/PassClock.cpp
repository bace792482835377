/*
 * StageProgress turns progress reports into the bar's position and maximum and into a running
 * total of forward movement. ElapsedClock turns each timer tick into the elapsed time, a remaining
 * estimate and the large-file hint, the last two keyed to the first move announcement after Start.
 */
#include "common/PassClock.h"

#include "common/TimeText.h"

namespace vornel::common {

void StageProgress::OnProgress(uint32_t index, uint32_t total, uint32_t percent) {
  if (index == 0 && total == 0 && percent == 100) {
    maximum_ = 100;
    position_ = 100;
    return;
  }
  if (index == 0) maximum_ = total < 100 ? static_cast<int32_t>(total) : 100;
  const auto value = static_cast<int32_t>(percent);
  if (value == position_) return;
  // Only forward movement adds: 30 then 70 adds 40, while a fall to 0 at a new stage adds nothing.
  if (value > position_) accumulated_ += value - position_;
  position_ = value;
}

void ElapsedClock::Start(int64_t nowMs) {
  startMs_ = nowMs;
  markMs_.reset();
  lastFileLabel_.clear();
}

void ElapsedClock::OnMoveAnnounced(std::string_view text) {
  if (lastFileLabel_.empty()) lastFileLabel_ = text;
}

ElapsedClock::Tick ElapsedClock::OnTick(int64_t nowMs, std::string_view currentFileLabel, int64_t accumulatedProgress) {
  Tick tick;
  tick.elapsedSeconds = (nowMs - startMs_) / 1000;
  tick.elapsedText = ElapsedText(tick.elapsedSeconds);
  const std::string line1 = std::string(kElapsedPrefix) + tick.elapsedText;
  std::string line2;

  if (!lastFileLabel_.empty()) {
    // The first tick after a move announcement only sets the mark, so the estimate counts whole
    // minutes from that tick onward.
    if (!markMs_) {
      markMs_ = nowMs;
    } else {
      const int64_t minutes = (nowMs - *markMs_) / 60000;
      const auto estimate = EstimateRemainingMinutes(minutes, accumulatedProgress);
      if (estimate && *estimate != 0) {
        tick.remainingMinutes = estimate;
        line2 = std::string(kRemainingPrefix) + RemainingText(*estimate);
      }
    }
    if (currentFileLabel == lastFileLabel_)
      tick.largeFileHint = true;
    else
      lastFileLabel_ = currentFileLabel;
  }

  // With the hint, the estimate text is left out of the label even when one was computed.
  tick.label = tick.largeFileHint ? line1 + kLargeFileHint : line1 + " " + line2;
  return tick;
}

}  // namespace vornel::common
