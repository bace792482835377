/*
 * Runs one analysis or defragmentation pass on a worker thread by calling the library's exports in
 * a fixed order. The window sets the map and pass callbacks before the thread starts. run()
 * installs them, adds the targets and analyses. In every mode but 3 it then sets a mode and
 * defragments. Finally it closes the volume and calls the matching done callback. The thread
 * deletes itself once finished.
 */
#include "Unit_Thread_Korvalis.h"

#include <QFile>
#include <array>
#include <filesystem>

#include "Unit_MOXA_ExpCB_GUI.h"
#include "Unit_MOXA_Public_fun.h"
#include "common/CalendarDate.h"
#include "common/HistoryFile.h"
#include "common/IntelligentMode.h"

Thread_Korvalis::Thread_Korvalis(const QStringList& targets, int cellCount, PassDoneCallback defragDone,
                                 PassDoneCallback analyzeDone, int mode, const QString& programFolder,
                                 const QZ_Exp& library, void* receiverContext)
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

int Thread_Korvalis::ChooseIntelligentMode() const {
  std::array<char, 260> buffer{};
  library_.MOXA_GetAnalyze_InfoLog(buffer.data());
  // The last byte is forced to zero so the analysis text always ends inside the 260-byte buffer.
  buffer.back() = '\0';
  const QString history = programFolder_ + QString::fromLatin1(vornel::common::kHistoryFileName);
  const auto lastLine =
      vornel::common::ReadLastHistoryLine(std::filesystem::path(QFile::encodeName(history).toStdString()));
  // last views the string held in lastLine, which stays alive until DecideIntelligentMode returns.
  std::optional<std::string_view> last;
  if (lastLine) last = *lastLine;
  return vornel::common::DecideIntelligentMode(buffer.data(), last, vornel::common::LocalToday());
}

void Thread_Korvalis::run() {
  // EndMark sets ended_ on every exit from run, the early return included. Release order makes the
  // pass's writes visible to a reader that loads the flag with acquire.
  struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended.store(true, std::memory_order_release); }
  } endMark{ended_};
  // With no grid callback, no cells or no targets, the pass ends before the library is touched.
  if (gridCell_ == nullptr || cellCount_ <= 0 || targets_.isEmpty()) return;
  // For the length of run, this thread's callbacks find receiverContext_. The scope clears it on
  // return.
  const ReceiverScope receivers(receiverContext_);

  library_.MOXA_Init();
  library_.MOXA_Start_CB(scanned_, analyzed_, fileAnalyzed_, fileMove_, progress_, defragLog_);
  for (const QString& target : targets_) {
    const QByteArray text = ToEngineText(target);
    // text outlives the call, so the library reads a valid buffer for each target.
    library_.MOXA_AddFiles(text.constData());
  }
  const std::uint32_t count = library_.MOXA_GetWillDefragFileCount();
  if (willDefragCount_ != nullptr) willDefragCount_(count);
  library_.QZ_Init();
  library_.QZ_Init_Grid_SetGridColor_CB(gridCell_, scanFileCingulum_, gridCingulum_, fileFragmentCingulum_);
  library_.QZ_Grid_ReInit(static_cast<std::uint32_t>(cellCount_));
  library_.QZ_ScanFile_Cingulum_ReInit();
  library_.MOXA_Start_Analyze();
  // Mode 3 stops after analysis. Mode 2 is replaced by the mode that ChooseIntelligentMode derives
  // from the analysis log and the last history line. Any other value goes to the library
  // unchanged, and modeUsed_ records what was sent.
  if (mode_ != 3) {
    const int mode = mode_ == 2 ? ChooseIntelligentMode() : mode_;
    modeUsed_ = mode;
    library_.MOXA_SetDefragMode(mode);
    library_.MOXA_Start_Defrag();
    library_.MOXA_GetDefragLog();
  }
  // The done callbacks run on this thread while the receiver scope is still set, so they can still
  // reach the pass's context.
  library_.QZ_Close_Volume();
  if (mode_ == 3) {
    if (analyzeDone_ != nullptr) analyzeDone_();
  } else if (defragDone_ != nullptr) {
    defragDone_();
  }
}
