// TForm_MOXA: the main window. Three pages follow the user's three steps: choose what to
// defragment (SelectionPage), watch the pass (StatusPage), read the report (ReportPage); each page
// owns its components. The window holds the frame and its navigation, owns the middle object,
// wires the pages' buttons, starts each pass on a worker thread and routes what the pass reports
// (PassDisplay) to the pages.
//
// Its code: the frame and its navigation (Unit_MOXA_Form.cpp), the start, stop and end of a pass
// (Unit_MOXA_Form_Pass.cpp), what the pass's reports change on the pages
// (Unit_MOXA_Form_PassDisplay.cpp).
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/Unit_Korvalis_FF_ClassMid.h"
#include "bridge/Unit_MOXA_ExpCB_GUI.h"
#include "bridge/Unit_QZ_Exp.h"
#include "bridge/Unit_Thread_Korvalis.h"
#include "common/PassClock.h"
#include "common/TaskScheduler.h"
#include "pages/ReportPage.h"
#include "pages/SelectionPage.h"
#include "pages/StatusPage.h"

class ImageButton;
class QSvgWidget;
class TForm_MOXA_About;
class TForm_MOXA_DefragMode;
class TForm_MOXA_SDR;
class TForm_MOXA_Settings;
class WindowBackground;

// What the program asks of the system besides the library: the scheduler of the settings window
// and the routine that switches the computer off after a pass. main() hands in the system's; the
// tests hand in stand-ins or nothing, so they never touch a real scheduler or power anything off.
struct ProgramServices {
  std::shared_ptr<vornel::common::TaskScheduler> scheduler;  // none: scheduled starts are unavailable
  std::function<vornel::common::PowerRequestResult(std::uint8_t kind)> shutdownWindows;  // none: never switched off
  QString settingsFolder;                                                                // none: the program folder
};

class TForm_MOXA final : public QWidget, public PassDisplay {
  Q_OBJECT
 public:
  // `programFolder` holds the history file (default: the program file's folder), and the settings
  // file unless `services.settingsFolder` names another folder.
  explicit TForm_MOXA(const QZ_Exp& library = QZ_Exp::Real(), const QString& programFolder = {},
                      ProgramServices services = {});
  ~TForm_MOXA() override;

  // ---- Handlers -------------------------------------------------------------------------------
  void StartDefrag();       // JvImageBn_MOXA_StartDefrag
  void StopDefrag();        // JvImageBn_MOXA_StopDefrag
  void TurnOffPCClicked();  // RCB_MOXA_TurnOffPC
  void ShowStep(int step);  // 1 selection, 2 status, 3 report
  // Step 3 with the report of the last pass: the analysis report after an analysis only.
  void ShowReport();
  // The analysis report's start button: a pass in the mode its answer chooses.
  void DefragFromAnalysis();  // JvImageBn_MOXA_SAR_Defrag
  // The images of drives/ that could not be mounted at start ("E: why"): named to the user once
  // the window first shows, since they are missing from its list.
  void TellImagesNotMounted(const std::vector<std::string>& refusals);
  // One tick of the 2-second timer at `nowMs` of the steady clock (the timer passes the time now).
  void ElapsedTimerTick(std::int64_t nowMs);
  // The elapsed time counts from `nowMs`; the start of a pass calls it.
  void StartElapsedClock(std::int64_t nowMs);
  static std::int64_t SteadyNowMs();

  TMOXA_ClassMid& Mid() { return mid_; }
  const vornel::common::StageProgress& Progress() const { return progress_; }
  vornel::common::ProgramMode DefragMode() const { return defragMode_; }
  Thread_Korvalis* Worker() const { return worker_; }
  // While a pass runs, the library's lists and the volumes belong to its worker (ReportPage).
  bool PassRunning() const { return JSP_MOXA_DefragReport->PassRunning(); }
  // Waits, processing events, until the running pass (if any) has ended.
  void WaitForPass();

  // ---- PassDisplay ------------------------------------------------------------------------------
  void ShowScanFile(const QString& text) override;
  void ShowScannedCount(qint64 count) override;
  void ShowAnalyzedCount(qint64 count) override;
  void ShowMoveAnnouncement(const QString& text) override;
  void ShowFinalCounts(qint64 analyzed, qint64 moved) override;
  void ShowMoveLabels(qint64 moved, qint64 from, qint64 to, qint64 length) override;
  void ApplyProgress(std::uint32_t index, std::uint32_t total, std::uint32_t percent) override;
  void StopElapsedTimer() override;
  void ShowPassEnd(const QString& fileLabel) override;
  void ReceiveDefragLog(const QList<DefragLogEntry>& calls) override;
  void DrawPassStatistics(const vornel::common::HistoryCounts& history) override;
  void CollectAnalyzedFile(const QString& path) override;
  void ShowAnalysisSummary() override;
  void ShowAnalysisPage() override;
  void ShowAnalysedFileList() override;
  void ShowSummary(const PassEnding& ending) override;
  bool PowerOffRequested() override;
  void ShowVolumes(const QList<VolumeFound>& volumes) override;

  // ---- Components (names as the window definition gives them) -----------------------------------
  QWidget* Panel_MOXA_Form_BG;
  WindowBackground* Image_MOXA_Form_BG;
  QLabel* Label_MOXA_Title;
  QLabel* Label_MOXA_Description;
  QSvgWidget* Image_MOXA_Logo;
  QLabel* RzVerStatus_MOXA;
  ImageButton* ImgExButton_MOXA_Step_SelVolume;
  ImageButton* ImgExButton_MOXA_Step_DefragStatus;
  ImageButton* ImgExButton_MOXA_Step_ViewReport;
  ImageButton* JvImageBn_MOXA_About;
  ImageButton* JvImageBn_MOXA_Settings;
  ImageButton* JvImageBn_MOXA_Form_Min;
  ImageButton* JvImageBn_MOXA_Form_Close;
  // The three pages, each holding its own components.
  QStackedWidget* JPL_MOXA;
  SelectionPage* JSP_MOXA_DefragMode;
  StatusPage* JSP_MOXA_DefragGird;
  ReportPage* JSP_MOXA_DefragReport;

  // The secondary windows, created once with the main window.
  TForm_MOXA_SDR* Form_MOXA_SDR;
  TForm_MOXA_About* Form_MOXA_About;
  TForm_MOXA_DefragMode* Form_MOXA_DefragMode;
  TForm_MOXA_Settings* Form_MOXA_Settings;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildFrame();
  void WirePages();
  void Inform(const QString& text);
  bool Ask(const QString& text);
  // A pass that ends settles the question about it: answered No, the window and its state stay.
  void DismissOpenQuestion();
  void CloseButtonClicked();
  // A pass's worker has ended: a refresh it was asked for too late is answered here, unless a new
  // pass already runs, whose worker then answers it.
  void AnswerVolumesLeftOver();

  const QZ_Exp& library_;
  TMOXA_ClassMid mid_;
  bool runsUnderWow64_ = false;
  void* oldRedirection_ = nullptr;
  vornel::common::ProgramMode defragMode_ = vornel::common::ProgramMode::Fast;
  bool closing_ = false;
  bool startedUp_ = false;  // the start-up work of the first showing has run
  QPointer<QMessageBox> openQuestion_;
  // The power-off question is open: the box is checked but not confirmed yet.
  bool askingPowerOff_ = false;
  std::function<vornel::common::PowerRequestResult(std::uint8_t kind)> shutdownWindows_;
  QStringList imagesNotMounted_;
  HandOverQueue* handOver_;
  std::unique_ptr<ReceiverContext> pass_;
  QPointer<Thread_Korvalis> worker_;
  // A refresh button pressed while a pass runs, for its worker to answer (ReceiverContext).
  std::atomic<bool> volumesWanted_{false};
  vornel::common::StageProgress progress_;
  vornel::common::ElapsedClock clock_;
};
