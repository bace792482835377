/*
 * Keeps the progress-bar state and builds the elapsed-time label text tick by tick.
 * StageProgress::Apply takes each progress report and adds only rises of the percentage to
 * accumulated. ElapsedTimeDisplay needs Start before the first Tick. Announce arms the
 * remaining-time estimate, and each Tick uses the accumulated value to estimate the minutes left
 * or to show the large-file hint.
 */
#include "Unit_MOXA_Form_TimeDisplay.h"

#include "common/TimeText.h"

void StageProgress::Apply(std::uint32_t index, std::uint32_t total, std::uint32_t percent) {
  // The end-of-pass report fills the bar to 100 without adding anything to accumulated.
  if (index == 0 && total == 0 && percent == 100) {
    maximum = 100;
    position = 100;
    return;
  }
  // A stage's first report sets the bar's range: total 40 gives maximum 40, and total 250 is
  // capped at 100.
  if (index == 0) maximum = total < 100 ? static_cast<int>(total) : 100;
  const auto value = static_cast<int>(percent);
  if (value == position) return;
  // Only rises count: position 30 then 55 adds 25. A drop to 0 for the next stage adds nothing but
  // resets position, so the next rise counts from there.
  if (value > position) accumulated += value - position;
  position = value;
}

void ElapsedTimeDisplay::Start(const QDateTime& now) {
  startTime_ = now;
  markTime_ = QDateTime();
  lastFileLabel_.clear();
  remainingMinutes_ = 0;
}

void ElapsedTimeDisplay::Announce(const QString& firstFileLabel) {
  if (lastFileLabel_.isEmpty()) lastFileLabel_ = firstFileLabel;
}

QString ElapsedTimeDisplay::Tick(const QDateTime& now, const QString& currentFileLabel,
                                 std::int32_t accumulatedProgress) {
  const qint64 elapsedSeconds = startTime_.secsTo(now);
  elapsedText_ = QString::fromStdString(vornel::common::ElapsedText(elapsedSeconds));
  const QString line1 = QString::fromUtf8(vornel::common::kElapsedPrefix) + elapsedText_;
  QString line2;
  QString hint;
  if (!lastFileLabel_.isEmpty()) {
    // The first tick after the announcement only marks the time, and estimates measure from that
    // mark, not from Start.
    if (markTime_.isNull()) {
      markTime_ = now;
    } else {
      const std::int64_t minutes = markTime_.secsTo(now) / 60;
      // Without an estimate, remainingMinutes_ keeps the whole minutes since the mark.
      remainingMinutes_ = minutes;
      const auto estimate = vornel::common::EstimateRemainingMinutes(minutes, accumulatedProgress);
      if (estimate) remainingMinutes_ = *estimate;
      if (estimate && remainingMinutes_ != 0) {
        line2 = QString::fromUtf8(vornel::common::kRemainingPrefix) +
                QString::fromStdString(vornel::common::RemainingText(remainingMinutes_));
      }
    }
    // The same label as on the previous tick means one file is still being worked on, so the hint
    // replaces the remaining-time line.
    if (currentFileLabel == lastFileLabel_) {
      hint = QString::fromUtf8(vornel::common::kLargeFileHint);
    } else {
      lastFileLabel_ = currentFileLabel;
    }
  }
  return hint.isEmpty() ? line1 + QLatin1Char(' ') + line2 : line1 + hint;
}
