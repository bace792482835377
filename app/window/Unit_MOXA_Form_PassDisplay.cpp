// What each report of a pass changes on the window (PassDisplay): the status page's labels, the
// progress bar and the elapsed time, which the window keeps; the two reports' rows and charts.
#include <QDateTime>
#include <chrono>

#include "common/TimeText.h"
#include "widgets/ImageButton.h"
#include "window/Unit_MOXA_Form.h"

// Steady-clock milliseconds, so elapsed time ignores changes to the wall clock; only differences
// between two readings mean anything.
std::int64_t TForm_MOXA::SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// StartDefrag calls this with SteadyNowMs() at each pass's start; zeroing the elapsed and
// remaining figures keeps the last pass's values off the new one.
void TForm_MOXA::StartElapsedClock(std::int64_t nowMs) {
  clock_.Start(nowMs);
  mid_.StartTime = QDateTime::currentDateTime();
  mid_.ElapsedSeconds = 0;
  mid_.RemainingMinutes = 0;
}

// The clock derives the elapsed time, its text and the remaining-time estimate from nowMs, the
// file label now shown and the progress accumulated so far.
void TForm_MOXA::ElapsedTimerTick(std::int64_t nowMs) {
  StatusPage* status = JSP_MOXA_DefragGird;
  const auto tick = clock_.OnTick(nowMs, status->Label_MOXA_ScanFile->text().toStdString(), progress_.Accumulated());
  mid_.ElapsedSeconds = tick.elapsedSeconds;
  mid_.ElapsedText = QString::fromStdString(tick.elapsedText);
  // A tick without an estimate keeps the last one rather than clearing it.
  if (tick.remainingMinutes) mid_.RemainingMinutes = *tick.remainingMinutes;
  status->Label_MOXA_ElapsedTime->setText(QString::fromStdString(tick.label));
}

void TForm_MOXA::ShowScanFile(const QString& text) { JSP_MOXA_DefragGird->ShowScanFile(text); }

void TForm_MOXA::ShowScannedCount(qint64 count) { JSP_MOXA_DefragGird->ShowScannedCount(count); }

void TForm_MOXA::ShowAnalyzedCount(qint64 count) { JSP_MOXA_DefragGird->ShowAnalyzedCount(count); }

// The announcement takes the file label's place, so the next tick reads it too, and the clock is
// told of it at once.
void TForm_MOXA::ShowMoveAnnouncement(const QString& text) {
  JSP_MOXA_DefragGird->ShowScanFile(text);
  clock_.OnMoveAnnounced(text.toStdString());
}

void TForm_MOXA::ShowMoveLabels(qint64 moved, qint64 from, qint64 to, qint64 length) {
  JSP_MOXA_DefragGird->ShowMoveLabels(moved, from, to, length);
}

void TForm_MOXA::ShowFinalCounts(qint64 analyzed, qint64 moved) {
  JSP_MOXA_DefragGird->ShowFinalCounts(analyzed, moved);
}

// progress_ turns the stage's index, total and percent into a maximum and a position, and the
// bar's maximum is set again on every report.
void TForm_MOXA::ApplyProgress(std::uint32_t index, std::uint32_t total, std::uint32_t percent) {
  QProgressBar* bar = JSP_MOXA_DefragGird->PBar_MOXA_Defrag;
  progress_.OnProgress(index, total, percent);
  bar->setMaximum(progress_.Maximum());
  // A stage of fewer than 100 items shows a full bar from its item count on.
  bar->setValue(std::min(progress_.Position(), progress_.Maximum()));
}

void TForm_MOXA::StopElapsedTimer() { JSP_MOXA_DefragGird->Timer_MOXA_ElapsedTime->stop(); }

// The stop button is disabled once the pass is over, and the progress state is cleared before the
// bar is zeroed.
void TForm_MOXA::ShowPassEnd(const QString& fileLabel) {
  StatusPage* status = JSP_MOXA_DefragGird;
  DismissOpenQuestion();
  status->JvImageBn_MOXA_StopDefrag->setEnabled(false);
  status->Label_MOXA_ScanFile->setText(fileLabel);
  progress_.Clear();
  status->PBar_MOXA_Defrag->setValue(0);
  // Only the prefix stays on the label; the final elapsed text remains in mid_.ElapsedText, which
  // ShowSummary hands to the summary dialog.
  status->Label_MOXA_ElapsedTime->setText(QString::fromUtf8(vornel::common::kElapsedPrefix));
  JSP_MOXA_DefragReport->PassEnded();
}

void TForm_MOXA::ReceiveDefragLog(const QList<DefragLogEntry>& calls) {
  JSP_MOXA_DefragReport->JSP_MOXA_DMReport->ReceiveDefragLog(calls);
}

void TForm_MOXA::DrawPassStatistics(const vornel::common::HistoryCounts& history) {
  JSP_MOXA_DefragReport->JSP_MOXA_DMReport->DrawPassStatistics(history);
}

void TForm_MOXA::CollectAnalyzedFile(const QString& path) {
  JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->CollectAnalyzedFile(path);
}

void TForm_MOXA::ShowAnalysisSummary() { JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->ShowAnalysisSummary(); }

// Nothing is shown while the window is closing; otherwise the report step comes first, then its
// analysis page with the first folder expanded.
void TForm_MOXA::ShowAnalysisPage() {
  if (closing_) return;
  ShowReport();
  JSP_MOXA_DefragReport->ShowReportPage(JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport);
  JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->ExpandFirstFolder();
}

void TForm_MOXA::ShowAnalysedFileList() { JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->ShowAnalysedFileList(); }

void TForm_MOXA::ShowVolumes(const QList<VolumeFound>& volumes) { JSP_MOXA_DefragMode->ShowVolumes(volumes); }
