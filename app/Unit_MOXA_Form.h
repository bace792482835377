// TForm_MOXA: the main window. Three pages follow the user's three steps: choose what to
// defragment, watch the pass, read the report. The window owns the middle object, starts each
// pass on a worker thread and shows what the pass reports (PassDisplay).
//
// The window's parts live in several files: this frame and its navigation (Unit_MOXA_Form.cpp),
// the selection page (Unit_MOXA_Form_SelectionPage.cpp), the status page and its labels
// (Unit_MOXA_Form_StatusPage.cpp), the start, stop and end of a pass (Unit_MOXA_Form_Pass.cpp),
// the analysis report page (Unit_MOXA_Form_AnalyseReport.cpp).
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AnalysedFileList.h"
#include "TTreeView_Fileslist.h"
#include "Unit_Korvalis_FF_ClassMid.h"
#include "Unit_MOXA_ExpCB_GUI.h"
#include "Unit_MOXA_Public_fun.h"
#include "Unit_QZ_Exp.h"
#include "Unit_Thread_Korvalis.h"
#include "common/PassClock.h"
#include "common/TaskScheduler.h"

class ArrayButton;
class ImageButton;
class Image32;
class QChartView;
class QComboBox;
class QRadioButton;
class QTabWidget;
class QPieSeries;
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
  std::function<bool(std::uint8_t kind)> shutdownWindows;    // none: the computer is never switched off
  QString settingsFolder;                                    // none: the program folder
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
  // One of the report page's two reports (JSP_MOXA_DMReport, JSP_MOXA_AnalyseReport), with its title.
  void ShowReportPage(QWidget* report);
  void RefreshDrives();  // JvImageBn_MOXA_RefreshDrives
  void RefreshDrivesOnFilesPage();
  void OpenFilesAndFoldersPage();
  // The dialogs' results: checked rows for paths not listed yet; false while a pass runs.
  bool AddFilePaths(const QStringList& paths);
  bool AddFolderPath(const QString& folder);
  void RemoveSelectedFiles();
  void RemoveAllFiles();
  void ShowDiskInformation(QTreeWidget* volumeList);
  // The images of drives/ that could not be mounted at start ("E: why"): named to the user once
  // the window first shows, since they are missing from its list.
  void TellImagesNotMounted(const std::vector<std::string>& refusals);
  // One tick of the 2-second timer at `nowMs` of the steady clock (the timer passes the time now).
  void ElapsedTimerTick(std::int64_t nowMs);
  // The elapsed time counts from `nowMs`; the start of a pass calls it.
  void StartElapsedClock(std::int64_t nowMs);
  static std::int64_t SteadyNowMs();

  TMOXA_ClassMid& Mid() { return mid_; }
  const QStringList& DriveInformation() const { return driveInformation_; }
  const vornel::common::StageProgress& Progress() const { return progress_; }
  vornel::common::ProgramMode DefragMode() const { return defragMode_; }
  Thread_Korvalis* Worker() const { return worker_; }
  // Waits, processing events, until the running pass (if any) has ended.
  void WaitForPass();

  // ---- PassDisplay ------------------------------------------------------------------------------
  void ShowScanFile(const QString& text) override;
  void ShowScannedCount(qint64 count) override;
  void ShowAnalyzedCount(qint64 count) override;
  void ShowMoveAnnouncement(const QString& text) override;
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
  void ShowSummary() override;
  bool PowerOffRequested() override;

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
  QStackedWidget* JPL_MOXA;
  QWidget* JSP_MOXA_DefragMode;
  QWidget* JSP_MOXA_DefragGird;
  QWidget* JSP_MOXA_DefragReport;

  // Selection page.
  ImageButton* JvImageBn_MOXA_StartDefrag;
  QStackedWidget* JPL_MOXA_DM_Left;
  QWidget* JSP_MOXA_MD_L_Volume;
  QWidget* JSP_MOXA_MD_L_VolumeFile;
  QTreeWidget* RzListView_MOXA_Volume;
  QCheckBox* CBox_MOXA_SelAllDrives;
  ImageButton* JvImageBn_MOXA_RefreshDrives;
  ImageButton* JvImageBn_MOXA_AddFoldersFiles;
  QTreeWidget* RzListView_MOXA_F_Volume;
  QTreeWidget* RzListView_MOXA_F_FileFolder;
  QMenu* PopupMenu_MOXA_AddFiles;
  QCheckBox* CBox_MOXA_VF_SelAllDrives;
  ImageButton* JvImageBn_MOXA_VF_RefreshDrives;
  ImageButton* JvImageBn_MOXA_VF_AddFiles;
  ImageButton* JvImageBn_MOXA_VF_AddFolders;
  ImageButton* JvImageBn_MOXA_VF_BackToVolumes;
  QStackedWidget* JPL_MOXA_DINFO;
  QWidget* JSP_MOXA_DINFO_Logo;
  QWidget* JSP_MOXA_DINFO_Info;
  QLabel* Label_MOXA_DINFO_Drive;
  QLabel* Label_MOXA_DINFO_FileSystem;
  QLabel* Label_MOXA_DINFO_USpace;
  QLabel* Label_MOXA_DINFO_FSpace;
  QLabel* Label_MOXA_DINFO_CSpace;
  QChartView* Chart_MOXA_DiskSpace;
  QPieSeries* DiskSpaceSeries;

  // Status page.
  Image32* Image32_Grid;
  Image32* Image32_Cingulum;
  Image32* Image32_Grid_Cingulum;
  QSvgWidget* Image32_Grid_InitShow;
  QWidget* Panel_DD_TIP_BG;
  QLabel* Label_MOXA_ScanFile;
  QLabel* Label_MOXA_Scaned;
  QLabel* Label_MOXA_Analyzed;
  QLabel* Label_MOXA_MovedFilesCount;
  QLabel* Label_MOXA_MovedCluster;
  QLabel* Label_MOXA_ToCluster;
  QLabel* Label_MOXA_MovedLen;
  QLabel* Label_MOXA_ElapsedTime;
  QProgressBar* PBar_MOXA_Defrag;
  QTimer* Timer_MOXA_ElapsedTime;
  ImageButton* JvImageBn_MOXA_StopDefrag;
  QCheckBox* RCB_MOXA_TurnOffPC;
  QLabel* Label_MOXA_ViewReport;

  // Report page: a page list of the defragmentation report and the analysis report.
  QLabel* Label_MOXA_ReportTitle;
  QStackedWidget* JPL_MOXA_DefragReport_BG;
  QWidget* JSP_MOXA_DMReport;
  QWidget* JSP_MOXA_AnalyseReport;

  // The defragmentation report.
  QTabWidget* PageControl_MOXA_Report;
  QWidget* TabSheet_MOXA_OFF;
  QTableWidget* ListView_MOXA_OFF_Report;
  QWidget* TabSheet_MOXA_OFL;
  QTableWidget* ListView_MOXA_OFL_Report;
  QWidget* TabSheet_MOXA_FS;
  QTreeWidget* TreeView_MOXA_DF;
  TreeImageList ImageList_MOXA_DF;
  QChartView* ChartView_MOXA_DB;
  QChartView* ChartView_MOXA_DA;
  QWidget* TabSheet_MOXA_DFS;
  QChartView* ChartView_MOXA_FS;

  // What the defragmentation report is built from (window thread only).
  PathList ReportPaths;     // each logged folder the first time, then every logged path
  PathList ReportExpanded;  // folders of TreeView_MOXA_DF whose files have been added
  QString ShownFile;        // the file whose charts were drawn last
  std::vector<char> FragmentBuffer = std::vector<char>(treefiles::kFragmentBufferSize);
  std::int32_t ProgressPosition = 0;  // rows of the report added since the log's header

  // The report's handlers.
  void ReportTabChanged(int index);
  void ReportTreeExpanded(QTreeWidgetItem* node);
  void ReportTreeClicked(QTreeWidgetItem* node);
  void DrawStatistics();
  // While a pass runs, the library's lists and the volumes belong to its worker: no fragment query
  // is made and a folder's expansion waits for the end of the pass.
  bool PassRunning() const { return passRunning_; }

  // Analysis report page.
  QTabWidget* RzPageControl1;
  QWidget* TabSheet1;
  QTreeWidget* TreeView_MOXA_AF;
  QLabel* Label_MOXA_SAR_Volumes;
  QLabel* Label_MOXA_SAR_ScannedFilesNum;
  QLabel* Label_MOXA_SAR_FFilesNum;
  QRadioButton* RButton_MOXA_SAR_TD;
  QRadioButton* RButton_MOXA_SAR_FD;
  QRadioButton* RButton_MOXA_SAR_ID;
  QRadioButton* RButton_MOXA_SAR_NOTD;
  ImageButton* JvImageBn_MOXA_SAR_Defrag;
  ArrayButton* AButton_MOXA_AF_Show;
  QLabel* Label_MOXA_AF_IndexShow;
  QComboBox* ComboBox_MOXA_AFSelect;
  QStackedWidget* JPL_MOXA_AF_INFO;
  QWidget* JSP_MOXA_AF_FL;
  QWidget* JSP_MOXA_AF_ChartView;
  QTreeWidget* ListView_MOXA_Analyzed_FL;
  QWidget* Panel_MOXA_AF_FL_BG;
  QProgressBar* PBar_MOXA_AFLoading;
  QChartView* ChartView_MOXA_Analyzed_DB;

  // Its collections and state (window thread only; see Unit_MOXA_Form_AnalyseReport.cpp).
  PathList AnalyzedPaths;
  PathList AnalyzedExpanded;
  QStringList PageFiles;
  int PageIndex = 0;
  QString ShownFolder;

  // Its handlers.
  void AnalysisTreeClicked();
  void AnalysisTreeExpanded(QTreeWidgetItem* node);
  void AnalysedListDoubleClicked();
  void PageAnalysedFiles(int column);  // AButton_MOXA_AF_Show, column 0 "<<" to 3 ">>"
  void SelectAnalysisView(int index);  // ComboBox_MOXA_AFSelect
  void DefragFromAnalysis();           // JvImageBn_MOXA_SAR_Defrag
  void FillAnalysedFileList();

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
  void BuildSelectionPage();
  void BuildStatusPage();
  void BuildReportPage();
  void BuildAnalyseReportPage();
  void ResetAnalysisReport();
  void AddAnalysedRow(const QString& entry);
  bool ListAnalysedFolder(const QString& folder, int load);
  void DrawAnalysisChart(const QString& path);
  void ShowAnalysisView(int index);
  // The loading panel over the list: a load disables the tree and the list, and processes events
  // between rows; a later load, a new pass or the window's close ends it (KeepLoading false).
  int BeginListLoad();
  bool KeepLoading(int load);
  void EndListLoad();
  void BuildDMReport();
  // The start of a pass empties the report's collections and tree; its end (on the window thread,
  // after the worker's last library call) allows fragment queries and runs waiting expansions.
  void ClearDefragReport();
  void DefragReportPassEnded();
  void FillVolumeList();
  void AddVolumeRow(const VolumeFound& volume);
  void Inform(const QString& text);
  bool Ask(const QString& text);
  // A pass that ends settles the question about it: answered No, the window and its state stay.
  void DismissOpenQuestion();
  void CloseButtonClicked();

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
  std::function<bool(std::uint8_t kind)> shutdownWindows_;
  QStringList driveInformation_;
  QStringList imagesNotMounted_;
  HandOverQueue* handOver_;
  std::unique_ptr<ReceiverContext> pass_;
  QPointer<Thread_Korvalis> worker_;
  vornel::common::StageProgress progress_;
  vornel::common::ElapsedClock clock_;
  int listLoad_ = 0;
  QHash<QString, QTreeWidgetItem*> analysedFolderNodes_;  // case-folded folder -> its node
  bool passRunning_ = false;
  QList<QTreeWidgetItem*> waitingExpansions_;
};
