// The start and stop of a pass, and what the window does when a pass ends.
#include <QDateTime>
#include <QSvgWidget>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Unit_Thread_Korvalis.h"
#include "common/ProgramMode.h"
#include "common/VolumeChanges.h"
#include "dialogs/Unit_MOXA_Form_DefragMode.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "engine/interface/VornelProtocol.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"
#include "window/Unit_MOXA_Form.h"

namespace {

using vornel::common::ProgramMode;

// The volumes the checked targets lie on ("E:").
std::vector<std::string> VolumesOf(const QStringList& targets) {
  std::vector<std::string> paths;
  for (const QString& target : targets) paths.push_back(target.toStdString());
  return vornel::common::VolumesOfTargets(paths);
}

// The mode dialog's result as the pass's mode; -1 cancels the start.
std::optional<ProgramMode> ModeFromDialogResult(int result) {
  switch (result) {
    case TForm_MOXA_DefragMode::kCodeFast:
      return ProgramMode::Fast;
    case TForm_MOXA_DefragMode::kCodeDepth:
      return ProgramMode::Depth;
    case TForm_MOXA_DefragMode::kCodeIntelligent:
      return ProgramMode::Intelligent;
    case TForm_MOXA_DefragMode::kCodeAnalyze:
      return ProgramMode::AnalyzeOnly;
    default:
      return std::nullopt;
  }
}

// One volume's first failed move, in the program's words around the library's reason.
QString MoveFailureLine(const vornel::common::MoveFailure& failure) {
  const QString cause = failure.kind == vornel::common::MoveFailureKind::System ? QStringLiteral("系统原因")
                                                                                : QStringLiteral("磁盘卷布局原因");
  const QString reason = failure.reason.empty() ? QStringLiteral("未给出原因") : FromEngineText(failure.reason.c_str());
  return QStringLiteral("%1 第一次移动失败（%2）：%3").arg(QString::fromStdString(failure.volume), cause, reason);
}

}  // namespace

void TForm_MOXA::StartDefrag() {
  mid_.TargetPaths.clear();
  mid_.TargetPaths << JSP_MOXA_DefragMode->CheckedTargets();
  if (mid_.Busy) {
    Inform(QStringLiteral("The volumes are being defragmented."));
    ShowStep(2);
    return;
  }
  if (mid_.TargetPaths.isEmpty()) {
    Inform(QStringLiteral("提示：请先选择你想要进行碎片整理的磁盘卷。") + QString(15, QLatin1Char(' ')));
    return;
  }
  if (JPL_MOXA->currentWidget() == JSP_MOXA_DefragMode) {
    const std::optional<ProgramMode> mode = ModeFromDialogResult(Form_MOXA_DefragMode->exec());
    if (!mode) return;
    defragMode_ = *mode;
  } else if (defragMode_ == ProgramMode::None) {
    return;  // the analysis report's choice: do not defragment
  }
  if (defragMode_ != ProgramMode::AnalyzeOnly) {
    // A damaged or read-only volume is analysed but never changed: no pass starts on it.
    const std::vector<std::string> volumes = VolumesOf(mid_.TargetPaths);
    if (const auto refusal = vornel::common::FirstWriteRefusal(volumes)) {
      Inform(QStringLiteral("%1 只能分析，不能进行碎片整理：%2")
                 .arg(QString::fromStdString(refusal->volume), FromEngineText(refusal->reason.c_str())));
      return;
    }
    vornel::common::ClearMoveFailures(volumes);
  }

  StartElapsedClock(SteadyNowMs());
  progress_.Start();
  JSP_MOXA_DefragReport->PassStarted();
  ShowStep(2);
  StatusPage* status = JSP_MOXA_DefragGird;
  status->Image32_Grid_InitShow->hide();
  status->ResetCounts();
  status->RCB_MOXA_TurnOffPC->setEnabled(defragMode_ != ProgramMode::AnalyzeOnly);
  status->JvImageBn_MOXA_StopDefrag->setEnabled(true);
  status->Timer_MOXA_ElapsedTime->start();

  mid_.Busy = true;
  mid_.ResetMap();

  pass_ = std::make_unique<ReceiverContext>();
  pass_->window = handOver_;
  pass_->display = this;
  pass_->mid = &mid_;
  pass_->library = &library_;
  pass_->mode = defragMode_;
  pass_->shutdownWindows = shutdownWindows_;
  pass_->volumesWanted = &volumesWanted_;
  auto* worker = new Thread_Korvalis(mid_.TargetPaths, mid_.CellCount, &moxa_cb::DefragDoneCB, &moxa_cb::AnalyzeDoneCB,
                                     defragMode_, mid_.ProgramFolder, library_, pass_.get());
  worker->SetMapCallbacks(&moxa_cb::GridCellCB, &moxa_cb::ScanFileCingulumCB, &moxa_cb::GridCingulumCB, nullptr,
                          &moxa_cb::ScannedCB);
  worker->SetPassCallbacks(&moxa_cb::WillDefragCountCB, &moxa_cb::AnalyzedCB, &moxa_cb::FileAnalyzedCB,
                           &moxa_cb::FileMoveCB, &moxa_cb::ProgressCB, &moxa_cb::DefragLogCB);
  connect(worker, &QThread::finished, this, &TForm_MOXA::AnswerVolumesLeftOver);
  worker_ = worker;
  worker->Resume();
}

void TForm_MOXA::AnswerVolumesLeftOver() {
  if (mid_.Busy || !volumesWanted_.exchange(false)) return;
  JSP_MOXA_DefragMode->FillVolumeList();
}

void TForm_MOXA::DefragFromAnalysis() {
  // "Do not defragment" (or no answer) does nothing at all: the mode stays that of the analysis,
  // so the report step keeps showing this page.
  const std::optional<ProgramMode> mode = JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->ChosenMode();
  if (!mode) return;
  defragMode_ = *mode;
  StartDefrag();
}

void TForm_MOXA::StopDefrag() {
  if (!worker_ || !mid_.Busy) return;
  if (!Ask(QStringLiteral("程序正进行磁盘卷碎片整理。确定要退出吗？") + QString(26, QLatin1Char(' ')))) return;
  if (!mid_.Busy) return;  // the pass ended while the question was open: nothing to stop
  // A stopped pass never powers the computer off.
  JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->setChecked(false);
  if (pass_) pass_->stopRequested = true;
  if (worker_) worker_->Stop();
}

void TForm_MOXA::ShowSummary(const PassEnding& ending) {
  // The computer stayed on although asked: the next pass asks again rather than trying silently.
  if (!ending.powerOffFailure.isEmpty()) JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->setChecked(false);
  if (closing_) return;
  // Moves that failed are explained before the summary: the first failure of each volume.
  QStringList failures;
  for (const auto& failure : vornel::common::FirstMoveFailures(VolumesOf(mid_.TargetPaths)))
    failures << MoveFailureLine(failure);
  if (!failures.isEmpty())
    Inform(QStringLiteral("部分文件未能移动，这些文件保持原样。\n") + failures.join(QLatin1Char('\n')));
  Form_MOXA_SDR->SetTotalTime(mid_.ElapsedText);
  Form_MOXA_SDR->SetEnding(ending.stopped, ending.powerOffFailure);
  if (Form_MOXA_SDR->exec() == TForm_MOXA_SDR::kCodeViewReport) ShowReport();
}

void TForm_MOXA::TurnOffPCClicked() {
  // Unchecking needs no confirmation.
  QCheckBox* turnOff = JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC;
  if (!turnOff->isChecked()) return;
  askingPowerOff_ = true;
  const bool confirmed = Ask(QStringLiteral("你确定要碎片整理后关机吗？") + QString(30, QLatin1Char(' ')));
  askingPowerOff_ = false;
  if (!confirmed) turnOff->setChecked(false);
}

bool TForm_MOXA::PowerOffRequested() {
  // A box whose question is still open has not been confirmed: the pass's end answers it No.
  return !closing_ && !askingPowerOff_ && JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked();
}
