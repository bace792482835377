// Thread_Korvalis: the worker thread of one pass. It runs the pass both programs run
// (common::RunPass), from the targets to the closed volume, whose end hook is the pass's end
// callback (defragmentation or analysis done). The library reports through the callbacks
// registered here, which run on this thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdint>

#include "bridge/Unit_QZ_Exp.h"
#include "common/ProgramMode.h"

using WillDefragCountCallback = std::int32_t (*)(std::uint32_t count);
using PassDoneCallback = void (*)();

class Thread_Korvalis final : public QThread {
  Q_OBJECT
 public:
  // Runs `library`'s exports on this thread; `receiverContext` is installed for the callbacks of
  // this pass (see Unit_MOXA_ExpCB_GUI) while the thread runs.
  Thread_Korvalis(const QStringList& targets, int cellCount, PassDoneCallback defragDone, PassDoneCallback analyzeDone,
                  vornel::common::ProgramMode mode, const QString& programFolder, const QZ_Exp& library,
                  void* receiverContext);

  void SetMapCallbacks(VornelGridCellCB gridCell, VornelCingulumCB scanFileCingulum, VornelCingulumCB gridCingulum,
                       VornelFileFragmentCingulumCB fileFragmentCingulum, VornelScannedCB scanned);
  void SetPassCallbacks(WillDefragCountCallback willDefragCount, VornelAnalyzedCB analyzed,
                        VornelFileAnalyzedCB fileAnalyzed, VornelFileMoveCB fileMove, VornelProgressCB progress,
                        VornelDefragLogCB defragLog);
  void Resume() { start(); }
  // From the window thread: the library's walks and stages end early; the pass then ends as usual.
  void Stop() const { library_.MOXA_Stop(); }

  // True once the body has ended (also when it ended at once); set last, after every library call
  // and callback, so whoever reads it may free what the pass used.
  bool Ended() const { return ended_.load(std::memory_order_acquire); }

  // The mode the library was given (0 or 1), or -1 when the pass made no defragmentation.
  int ModeUsed() const { return modeUsed_; }

 protected:
  void run() override;

 private:
  QStringList targets_;
  int cellCount_;
  PassDoneCallback defragDone_;
  PassDoneCallback analyzeDone_;
  vornel::common::ProgramMode mode_;
  QString programFolder_;
  const QZ_Exp& library_;
  void* receiverContext_;

  VornelGridCellCB gridCell_ = nullptr;
  VornelCingulumCB scanFileCingulum_ = nullptr;
  VornelCingulumCB gridCingulum_ = nullptr;
  VornelFileFragmentCingulumCB fileFragmentCingulum_ = nullptr;
  VornelScannedCB scanned_ = nullptr;
  WillDefragCountCallback willDefragCount_ = nullptr;
  VornelAnalyzedCB analyzed_ = nullptr;
  VornelFileAnalyzedCB fileAnalyzed_ = nullptr;
  VornelFileMoveCB fileMove_ = nullptr;
  VornelProgressCB progress_ = nullptr;
  VornelDefragLogCB defragLog_ = nullptr;
  int modeUsed_ = -1;
  std::atomic<bool> ended_{false};
};
