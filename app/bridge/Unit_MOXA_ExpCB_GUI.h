// The receivers of the library's callbacks. They run on the worker thread of a pass; the map and
// the bands are drawn from there, and every text for the window is handed over to the window
// thread with a blocking call, so the worker waits until the window has shown it.
//
// The callbacks carry no context argument: the worker installs the context of its pass for its
// own thread (ReceiverScope), and the receivers reach the window through it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "bridge/Unit_QZ_Exp.h"
#include "common/HistoryFile.h"
#include "common/PowerRequest.h"
#include "common/ProgramMode.h"
#include "widgets/HandOver.h"

class TMOXA_ClassMid;
struct VolumeFound;

// One call of the defragmentation log: the header (kind 0, with the number of paths as total) or
// one path (kind 1 combined, 2 moved forward).
struct DefragLogEntry {
  QString path;
  int kind = 0;
  std::uint32_t total = 0;
};

// How a defragmentation pass ended, for its summary.
struct PassEnding {
  bool stopped = false;  // the user stopped it before its end
  // Why the computer was not switched off as the box asked; empty when it was not asked.
  QString powerOffFailure;
};

// What the window shows for a pass. Every call runs on the window thread.
class PassDisplay {
 public:
  virtual ~PassDisplay() = default;
  virtual void ShowScanFile(const QString& text) = 0;
  virtual void ShowScannedCount(qint64 count) = 0;
  virtual void ShowAnalyzedCount(qint64 count) = 0;
  // The file label, remembered for the large-file hint when nothing is remembered yet.
  virtual void ShowMoveAnnouncement(const QString& text) = 0;
  virtual void ShowMoveLabels(qint64 moved, qint64 from, qint64 to, qint64 length) = 0;
  // The analysed and moved counts once the pass has ended, the labels having followed every 50th.
  virtual void ShowFinalCounts(qint64 analyzed, qint64 moved) = 0;
  virtual void ApplyProgress(std::uint32_t index, std::uint32_t total, std::uint32_t percent) = 0;
  virtual void StopElapsedTimer() = 0;
  // The end-of-pass file label; progress back to 0 and the elapsed label back to its start; a
  // question about the pass still open is answered No and the stop button is disabled.
  virtual void ShowPassEnd(const QString& fileLabel) = 0;
  // The defragmentation report's calls, in log order, in batches (see DefragLogCB).
  virtual void ReceiveDefragLog(const QList<DefragLogEntry>& calls) = 0;
  // The history just read by the worker becomes the statistics chart.
  virtual void DrawPassStatistics(const vornel::common::HistoryCounts& history) = 0;
  // One fragmented file of an analysis-only pass, for the analysis report.
  virtual void CollectAnalyzedFile(const QString& path) = 0;
  // The end of an analysis-only pass, in this order: the counters and the preselected answer,
  // the analysis report page, the first page of its file list.
  virtual void ShowAnalysisSummary() = 0;
  virtual void ShowAnalysisPage() = 0;
  virtual void ShowAnalysedFileList() = 0;
  // The summary dialog, unless the window is closing; it may lead on to the report page. A failed
  // power-off unchecks the box, so the next pass asks again.
  virtual void ShowSummary(const PassEnding& ending) = 0;
  // The power-off box is checked (and confirmed) at the end of a defragmentation pass.
  virtual bool PowerOffRequested() = 0;
  // The volumes a refresh asked for while the pass ran, read by the worker between two steps.
  virtual void ShowVolumes(const QList<VolumeFound>& volumes) = 0;
};

// Everything the receivers of one pass reach.
struct ReceiverContext {
  HandOverQueue* window = nullptr;  // hand-overs run on the window thread through it
  PassDisplay* display = nullptr;
  TMOXA_ClassMid* mid = nullptr;
  const QZ_Exp* library = nullptr;
  vornel::common::ProgramMode mode = vornel::common::ProgramMode::Fast;
  // Switches the computer off after the pass (ShutdownWindows, or a test's stand-in); called on
  // the worker thread. Empty: the computer is never switched off.
  std::function<vornel::common::PowerRequestResult(std::uint8_t kind)> shutdownWindows;
  // Set on the window thread once the user has confirmed a stop: the end of the pass then says
  // that it was stopped, not finished.
  std::atomic<bool> stopRequested{false};
  // The window's request for the volumes' sizes (its refresh buttons): set on the window thread,
  // taken by the worker, which alone drives the library while the pass runs. A request left when
  // the pass ends is the window's again (the window owns the flag).
  std::atomic<bool>* volumesWanted = nullptr;
  // Owned by the worker while the pass runs; handed to the window at its end.
  qint64 movedFrom = 0;
  // The last move made, shown at the end of the pass when the thinned labels skipped it.
  struct {
    qint64 from = 0;
    qint64 to = 0;
    qint64 length = 0;
  } lastMove;
  QList<DefragLogEntry> logBatch;                     // log calls not yet handed over
  std::uint32_t logRows = 0;                          // paths logged since the header
  std::uint32_t logTotal = 0;                         // the header's total
  std::chrono::steady_clock::time_point logHandedAt;  // when the last batch was handed over
};

// Installs a pass's context for the callbacks that run on this thread, for the scope's life.
class ReceiverScope {
 public:
  explicit ReceiverScope(void* context);
  ~ReceiverScope();
  ReceiverScope(const ReceiverScope&) = delete;
  ReceiverScope& operator=(const ReceiverScope&) = delete;
};

namespace moxa_cb {
std::int32_t VORNEL_CALL GridCellCB(std::int32_t changed, std::uint32_t cell, std::uint32_t colour,
                                    std::int32_t origin);
std::int32_t VORNEL_CALL ScanFileCingulumCB(std::uint32_t p1, std::uint32_t c1, std::uint32_t p2, std::uint32_t c2,
                                            std::uint32_t p3, std::uint32_t c3, std::uint32_t p4, std::uint32_t c4);
std::int32_t VORNEL_CALL GridCingulumCB(std::uint32_t p1, std::uint32_t c1, std::uint32_t p2, std::uint32_t c2,
                                        std::uint32_t p3, std::uint32_t c3, std::uint32_t p4, std::uint32_t c4);
std::int32_t VORNEL_CALL ScannedCB(const char* text, std::uint32_t count);
std::int32_t WillDefragCountCB(std::uint32_t count);
std::int32_t VORNEL_CALL AnalyzedCB(const char* text, std::uint32_t ordinal);
std::int32_t VORNEL_CALL FileAnalyzedCB(const char* path, std::uint32_t ordinal, std::int32_t fragmented,
                                        std::int32_t unmovable, std::int32_t directory);
std::int32_t VORNEL_CALL FileMoveCB(const char* text, std::int32_t event, std::int32_t outcome, std::uint32_t count,
                                    std::uint32_t lcnLow, std::uint32_t lcnHigh, std::uint32_t length);
std::int32_t VORNEL_CALL ProgressCB(std::int32_t zero, std::uint32_t index, std::uint32_t total, std::uint32_t percent);
std::int32_t VORNEL_CALL DefragLogCB(const char* text, std::int32_t kind, std::uint32_t total);
void DefragDoneCB();
void AnalyzeDoneCB();
}  // namespace moxa_cb
