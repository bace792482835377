/*
 * Builds one pass request from the window's targets, map size, callbacks and history file path,
 * and hands it to common::RunPass on this worker thread. The constructor stores the pass settings,
 * and SetMapCallbacks and SetPassCallbacks store the callback pointers that run reads, so both
 * must be called before Resume starts the thread. While run executes, the receiver context is
 * installed for the library's callbacks. The end hook records the mode used and calls the
 * defragmentation or analysis done callback.
 */
#include "bridge/Unit_Thread_Korvalis.h"

#include <QFile>
#include <filesystem>

#include "bridge/Unit_MOXA_ExpCB_GUI.h"
#include "common/HistoryFile.h"
#include "common/PassRun.h"
#include "system/Unit_MOXA_Public_fun.h"

Thread_Korvalis::Thread_Korvalis(const QStringList& targets, int cellCount, PassDoneCallback defragDone,
                                 PassDoneCallback analyzeDone, vornel::common::ProgramMode mode,
                                 const QString& programFolder, const QZ_Exp& library, void* receiverContext)
    : targets_(targets),
      cellCount_(cellCount),
      defragDone_(defragDone),
      analyzeDone_(analyzeDone),
      mode_(mode),
      programFolder_(programFolder),
      library_(library),
      receiverContext_(receiverContext) {
  // One thread per pass, gone once its body has ended.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void Thread_Korvalis::SetMapCallbacks(VornelGridCellCB gridCell, VornelCingulumCB scanFileCingulum,
                                      VornelCingulumCB gridCingulum, VornelFileFragmentCingulumCB fileFragmentCingulum,
                                      VornelScannedCB scanned) {
  gridCell_ = gridCell;
  scanFileCingulum_ = scanFileCingulum;
  gridCingulum_ = gridCingulum;
  fileFragmentCingulum_ = fileFragmentCingulum;
  scanned_ = scanned;
}

void Thread_Korvalis::SetPassCallbacks(WillDefragCountCallback willDefragCount, VornelAnalyzedCB analyzed,
                                       VornelFileAnalyzedCB fileAnalyzed, VornelFileMoveCB fileMove,
                                       VornelProgressCB progress, VornelDefragLogCB defragLog) {
  willDefragCount_ = willDefragCount;
  analyzed_ = analyzed;
  fileAnalyzed_ = fileAnalyzed;
  fileMove_ = fileMove;
  progress_ = progress;
  defragLog_ = defragLog;
}

void Thread_Korvalis::run() {
  // EndMark's destructor runs on every return from run, the early one included. It is built before
  // the ReceiverScope below, so it is destroyed after it. Its release store pairs with the acquire
  // load in Ended, so a reader who sees true also sees every write the pass made.
  struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended.store(true, std::memory_order_release); }
  } endMark{ended_};
  // With no grid-cell callback, no positive cell count or no target there is no pass: run returns
  // at once, no done callback is called, and only the end mark is set.
  if (gridCell_ == nullptr || cellCount_ <= 0 || targets_.isEmpty()) return;
  const ReceiverScope receivers(receiverContext_);

  vornel::common::PassRequest request;
  for (const QString& target : targets_) request.targets.push_back(ToEngineText(target).toStdString());
  request.mode = mode_;
  request.mapCells = static_cast<std::uint32_t>(cellCount_);
  // Callbacks that were never set are passed on as null pointers.
  request.callbacks = {scanned_,   analyzed_, fileAnalyzed_,     fileMove_,     progress_,
                       defragLog_, gridCell_, scanFileCingulum_, gridCingulum_, fileFragmentCingulum_};
  // The history file name is appended to the program folder with no separator added between them;
  // encodeName turns the path into the file system's 8-bit form.
  const QString history = programFolder_ + QString::fromLatin1(vornel::common::kHistoryFileName);
  request.historyFile = std::filesystem::path(QFile::encodeName(history).toStdString());

  vornel::common::PassHooks hooks;
  // willDefragCount_ is called only when it is set, and its return value is dropped.
  hooks.counted = [this](std::uint32_t count) {
    if (willDefragCount_ != nullptr) willDefragCount_(count);
  };
  hooks.end = [this](const vornel::common::PassOutcome& outcome) {
    // modeUsed_ stays -1 when the outcome carries no mode.
    if (outcome.modeUsed) modeUsed_ = static_cast<int>(*outcome.modeUsed);
    // The done callback is chosen from the requested mode, not the mode used: a defragmenting mode
    // calls defragDone_, and any other mode calls analyzeDone_.
    const PassDoneCallback done = vornel::common::Defragments(mode_) ? defragDone_ : analyzeDone_;
    if (done != nullptr) done();
  };
  vornel::common::RunPass(library_, request, hooks);
}
