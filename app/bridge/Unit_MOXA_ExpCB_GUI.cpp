#include "bridge/Unit_MOXA_ExpCB_GUI.h"

#include "bridge/Unit_Korvalis_FF_ClassMid.h"
#include "engine/interface/VornelProtocol.h"
#include "map/Unit_SD_Graph_Line_Classfun.h"
#include "system/Unit_MOXA_Public_fun.h"

namespace {

thread_local ReceiverContext* currentPass = nullptr;

// Shows `work`'s result on the window thread; the worker waits until it has run.
void HandOver(HandOverQueue* window, std::function<void()> work) { window->Run(std::move(work)); }

// One line for the summary: the computer could not be switched off, and why.
QString PowerOffFailureText(vornel::common::PowerRefusal refusal) {
  const QString reason = refusal == vornel::common::PowerRefusal::ServiceUnreachable
                             ? QStringLiteral("系统的电源管理服务没有响应。")
                             : QStringLiteral("系统拒绝了关机请求，当前用户可能没有关机的权限。");
  return QStringLiteral("未能关闭计算机：") + reason;
}

// The last step of a defragmentation pass, after the history, the statistics and the labels: with
// the power-off box checked the computer is switched off, from the worker so the window never
// waits for the system's answer, and no summary follows once the system has taken the request.
// A request not taken is never silent: the summary follows with the reason (the box is then
// unchecked). Otherwise the summary is shown.
void PowerOffOrShowSummary(ReceiverContext* pass, bool powerOff, PassEnding ending) {
  if (powerOff) {
    if (!pass->shutdownWindows) {
      qWarning("Pro_MOXA: this program cannot switch the computer off; it stays on");
      ending.powerOffFailure = QStringLiteral("未能关闭计算机：此版本的程序不能关闭计算机。");
    } else {
      const vornel::common::PowerRequestResult result = pass->shutdownWindows(kShutdownPowerOff);
      if (result.accepted) return;
      ending.powerOffFailure = PowerOffFailureText(result.refusal);
    }
  }
  HandOver(pass->window, [pass, &ending] { pass->display->ShowSummary(ending); });
}

// Labels that follow every file are thinned out to every 50th.
constexpr qint64 kLabelStride = 50;

// The kind of the defragmentation log's first call, which announces the number of paths.
constexpr std::int32_t kLogHeader = 0;
// The largest batch of log calls and the longest wait of a row before it is handed over.
constexpr qsizetype kLogBatchCalls = 1000;
constexpr std::chrono::milliseconds kLogBatchInterval{25};

const QString kDefragDoneText = QStringLiteral("碎片整理完成.") + QString(13, QLatin1Char(' '));
// A stopped pass did not finish, so it is never reported as finished; same trailing layout.
const QString kDefragStoppedText = QStringLiteral("碎片整理已停止.") + QString(13, QLatin1Char(' '));
const QString kAnalyzeDoneText = QStringLiteral("分析完成.") + QString(10, QLatin1Char(' '));

void DrawBand(std::uint32_t p1, std::uint32_t c1, std::uint32_t p2, std::uint32_t c2, std::uint32_t p3,
              std::uint32_t c3, std::uint32_t p4, std::uint32_t c4, bool scanBand) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return;
  const std::uint32_t percents[4] = {p1, p2, p3, p4};
  const QRgb colours[4] = {WindowColourToArgb(c1), WindowColourToArgb(c2), WindowColourToArgb(c3),
                           WindowColourToArgb(c4)};
  if (scanBand) {
    pass->mid->DrawScanBand(percents, colours);
  } else {
    pass->mid->DrawGridBand(percents, colours);
  }
}

// Hands the log calls held back to the window, which adds their rows in order.
void FlushDefragLog(ReceiverContext* pass) {
  if (pass->logBatch.isEmpty()) return;
  QList<DefragLogEntry> batch = std::exchange(pass->logBatch, {});
  HandOver(pass->window, [pass, &batch] { pass->display->ReceiveDefragLog(batch); });
  pass->logHandedAt = std::chrono::steady_clock::now();
}

// The end of a defragmentation pass, first: its summary line goes into the history file. A
// history that cannot be read or written never stops the end of the pass.
void RecordPassHistory(ReceiverContext* pass) { pass->mid->AppendHistory(*pass->library); }

// Then the history is read here and drawn as the statistics chart by the window, which alone
// keeps the values it draws from.
void HandOverPassStatistics(ReceiverContext* pass) {
  const vornel::common::HistoryCounts history = pass->mid->ReadHistory();
  HandOver(pass->window, [pass, &history] { pass->display->DrawPassStatistics(history); });
}

// The counters as they stand at the end of a pass, which the labels thinned to every 50th file
// would otherwise leave behind (the last move's labels included).
void HandOverFinalCounts(ReceiverContext* pass) {
  const qint64 analyzed = pass->mid->AnalyzedCount;
  const qint64 moved = pass->mid->MovedCount;
  const auto last = pass->lastMove;
  HandOver(pass->window, [pass, analyzed, moved, &last] {
    if (moved > 0) pass->display->ShowMoveLabels(moved, last.from, last.to, last.length);
    pass->display->ShowFinalCounts(analyzed, moved);
  });
}

// A refresh the window asked for during the pass: the worker is between two of the library's
// calls here, so it reads the volumes itself and hands them over. Every callback asks, and almost
// never is a refresh wanted: a relaxed read first keeps that case a plain load, and only a set flag
// is taken with the exchange (which alone decides who answers it).
void AnswerVolumesWanted(ReceiverContext* pass) {
  if (pass->volumesWanted == nullptr || !pass->volumesWanted->load(std::memory_order_relaxed) ||
      !pass->volumesWanted->exchange(false))
    return;
  const QList<VolumeFound> volumes = ReadVolumes();
  HandOver(pass->window, [pass, &volumes] { pass->display->ShowVolumes(volumes); });
}

}  // namespace

ReceiverScope::ReceiverScope(void* context) { currentPass = static_cast<ReceiverContext*>(context); }
ReceiverScope::~ReceiverScope() { currentPass = nullptr; }

namespace moxa_cb {

std::int32_t VORNEL_CALL GridCellCB(std::int32_t changed, std::uint32_t cell, std::uint32_t colour,
                                    std::int32_t origin) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  const QRgb argb = WindowColourToArgb(colour);
  if (origin == vornel::kCellFromAnalysis) {
    pass->mid->PaintCell(changed, cell, argb);
    const qint64 analyzed = ++pass->mid->AnalyzedCount;
    if (analyzed % kLabelStride == 0) {
      HandOver(pass->window, [pass, analyzed] { pass->display->ShowAnalyzedCount(analyzed); });
    }
  } else if (origin == vornel::kCellFromPass) {
    pass->mid->MoveCursor(changed, cell, argb);
  }
  return 0;
}

std::int32_t VORNEL_CALL ScanFileCingulumCB(std::uint32_t p1, std::uint32_t c1, std::uint32_t p2, std::uint32_t c2,
                                            std::uint32_t p3, std::uint32_t c3, std::uint32_t p4, std::uint32_t c4) {
  DrawBand(p1, c1, p2, c2, p3, c3, p4, c4, true);
  return 0;
}

std::int32_t VORNEL_CALL GridCingulumCB(std::uint32_t p1, std::uint32_t c1, std::uint32_t p2, std::uint32_t c2,
                                        std::uint32_t p3, std::uint32_t c3, std::uint32_t p4, std::uint32_t c4) {
  DrawBand(p1, c1, p2, c2, p3, c3, p4, c4, false);
  return 0;
}

std::int32_t VORNEL_CALL ScannedCB(const char* text, std::uint32_t count) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  AnswerVolumesWanted(pass);
  const QString label = FromEngineText(text);
  HandOver(pass->window, [pass, label, count] {
    pass->display->ShowScanFile(label);
    pass->display->ShowScannedCount(count);
  });
  return 0;
}

std::int32_t WillDefragCountCB(std::uint32_t count) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  HandOver(pass->window, [pass, count] { pass->display->ShowScannedCount(count); });
  return 0;
}

std::int32_t VORNEL_CALL AnalyzedCB(const char* text, std::uint32_t ordinal) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  AnswerVolumesWanted(pass);
  if (ordinal % kLabelStride != 0) return 0;
  const QString label = FromEngineText(text);
  HandOver(pass->window, [pass, label] { pass->display->ShowScanFile(label); });
  return 0;
}

std::int32_t VORNEL_CALL FileAnalyzedCB(const char* path, std::uint32_t, std::int32_t fragmented,
                                        std::int32_t unmovable, std::int32_t directory) {
  ReceiverContext* pass = currentPass;
  // Only an analysis-only pass keeps its fragmented files, for the analysis report. The window
  // thread alone holds the collection, so the user may expand and click the report's tree while
  // the analysis runs: each file is handed over.
  if (pass == nullptr || pass->mode != vornel::common::ProgramMode::AnalyzeOnly || fragmented != 1 || unmovable != 0 ||
      directory != 0) {
    return 0;
  }
  const QString file = FromEngineText(path);
  HandOver(pass->window, [pass, file] { pass->display->CollectAnalyzedFile(file); });
  return 0;
}

std::int32_t VORNEL_CALL FileMoveCB(const char* text, std::int32_t event, std::int32_t outcome, std::uint32_t,
                                    std::uint32_t lcnLow, std::uint32_t lcnHigh, std::uint32_t length) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  AnswerVolumesWanted(pass);
  const auto cluster = static_cast<qint64>((std::uint64_t{lcnHigh} << 32) | lcnLow);
  if (event == vornel::kMoveAnnounced) {
    const QString label = FromEngineText(text);
    pass->movedFrom = cluster;
    HandOver(pass->window, [pass, label] { pass->display->ShowMoveAnnouncement(label); });
  }
  if (outcome == vornel::kOutcomeMoved || outcome == vornel::kOutcomeExtentMoved) {
    const qint64 moved = ++pass->mid->MovedCount;
    pass->lastMove = {pass->movedFrom, cluster, qint64{length}};
    if (moved == 1 || moved % kLabelStride == 0) {
      const qint64 from = pass->movedFrom;
      HandOver(pass->window,
               [pass, moved, from, cluster, length] { pass->display->ShowMoveLabels(moved, from, cluster, length); });
    }
  }
  return 0;
}

std::int32_t VORNEL_CALL ProgressCB(std::int32_t, std::uint32_t index, std::uint32_t total, std::uint32_t percent) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  AnswerVolumesWanted(pass);
  HandOver(pass->window, [pass, index, total, percent] { pass->display->ApplyProgress(index, total, percent); });
  return 0;
}

std::int32_t VORNEL_CALL DefragLogCB(const char* text, std::int32_t kind, std::uint32_t total) {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return 0;
  pass->logBatch.append(DefragLogEntry{FromEngineText(text), kind, total});
  // The window writes the report's rows, paths and bar itself, so nothing the window reads is
  // written on this thread. The calls are handed over in batches, as one wait per row would
  // leave the window repainting its lists, and this thread waiting for its turn, thousands of
  // times in a large log. A batch ends with the header, with the last path, and otherwise where
  // the bar moves (every 50th path) once it holds 1,000 calls or 25 ms have passed since the last
  // batch; the window still moves the bar at every 50th path of a batch.
  if (kind == kLogHeader) {
    if (total != 0) {
      pass->logRows = 0;
      pass->logTotal = total;
    }
  } else if (text != nullptr && text[0] != '\0' && total == 0) {
    ++pass->logRows;
  }
  bool endsBatch = kind == kLogHeader || pass->logRows == pass->logTotal;
  if (!endsBatch && pass->logRows % kLabelStride == 0) {
    endsBatch = pass->logBatch.size() >= kLogBatchCalls ||
                std::chrono::steady_clock::now() - pass->logHandedAt >= kLogBatchInterval;
  }
  if (endsBatch) FlushDefragLog(pass);
  return 0;
}

void DefragDoneCB() {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return;
  FlushDefragLog(pass);
  HandOver(pass->window, [pass] { pass->display->StopElapsedTimer(); });
  HandOverFinalCounts(pass);
  RecordPassHistory(pass);
  HandOverPassStatistics(pass);
  PassEnding ending;
  ending.stopped = pass->stopRequested.load();
  const QString& endText = ending.stopped ? kDefragStoppedText : kDefragDoneText;
  HandOver(pass->window, [pass, &endText] { pass->display->ShowPassEnd(endText); });
  bool powerOff = false;
  HandOver(pass->window, [pass, &powerOff] { powerOff = pass->display->PowerOffRequested(); });
  PowerOffOrShowSummary(pass, powerOff, ending);
  AnswerVolumesWanted(pass);
  // Last: until here the pass still uses the library, so no new pass may start.
  pass->mid->Busy = false;
}

void AnalyzeDoneCB() {
  ReceiverContext* pass = currentPass;
  if (pass == nullptr) return;
  HandOverFinalCounts(pass);
  HandOver(pass->window, [pass] {
    pass->display->StopElapsedTimer();
    pass->display->ShowPassEnd(kAnalyzeDoneText);
  });
  HandOver(pass->window, [pass] { pass->display->ShowAnalysisSummary(); });
  HandOver(pass->window, [pass] { pass->display->ShowAnalysisPage(); });
  HandOver(pass->window, [pass] { pass->display->ShowAnalysedFileList(); });
  AnswerVolumesWanted(pass);
  pass->mid->Busy = false;
}

}  // namespace moxa_cb
