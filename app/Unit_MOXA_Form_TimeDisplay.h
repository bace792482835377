// The arithmetic of the status page's progress bar and elapsed-time label, apart from the
// controls, so it can be followed tick by tick.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// The progress bar of the current stage and the progress accumulated over the pass's stages.
struct StageProgress {
  int maximum = 100;
  int position = 0;
  std::int32_t accumulated = 0;  // all increases of the stage percentage in this pass (up to 400)

  void Reset() { accumulated = 0; }
  // One progress report: (0, 0, 0, 100) ends the pass; index 0 starts a stage of `total` items.
  void Apply(std::uint32_t index, std::uint32_t total, std::uint32_t percent);
};

// The elapsed label's text at each timer tick, with the remaining-time estimate or the
// large-file hint once the pass has announced its first move.
class ElapsedTimeDisplay {
 public:
  void Start(const QDateTime& now);
  // Empty until the first move announcement; then the file label of the previous tick.
  void Announce(const QString& firstFileLabel);
  QString Tick(const QDateTime& now, const QString& currentFileLabel, std::int32_t accumulatedProgress);

  const QString& ElapsedText() const { return elapsedText_; }
  const QString& LastFileLabel() const { return lastFileLabel_; }
  std::int64_t RemainingMinutes() const { return remainingMinutes_; }
  const QDateTime& StartTime() const { return startTime_; }
  const QDateTime& MarkTime() const { return markTime_; }

 private:
  QDateTime startTime_;
  QDateTime markTime_;  // null until the first tick after the first announcement
  QString lastFileLabel_;
  QString elapsedText_;
  std::int64_t remainingMinutes_ = 0;
};
