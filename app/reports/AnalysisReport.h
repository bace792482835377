// AnalysisReport: the analysis report of the report page, after an analysis-only pass: the tree of
// the fragmented files it found, their list page by page with fragment counts and sizes, a file's
// fragment chart, the analysis counters and the question how to go on (the main window starts the
// pass the answer chooses).
//
// Threads: the collections (AnalyzedPaths, AnalyzedExpanded, PageFiles) live on the window thread
// alone; the worker's collector hands each fragmented file over and waits, so the tree and the
// collections change only there. The library's records of the analysis are written by the worker
// until the pass has closed its volume: every fragment query here waits for the end of the pass
// (ReportState::passRunning, cleared with the end texts after the volume is closed), and a click
// that needs one does nothing while a pass runs.
#pragma once

#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>
#include <optional>

#include "common/ProgramMode.h"
#include "reports/ReportState.h"
#include "reports/TTreeView_Fileslist.h"

class ArrayButton;
class ImageButton;
class QChartView;
class QComboBox;
class QRadioButton;

class AnalysisReport final : public QWidget {
  Q_OBJECT
 public:
  explicit AnalysisReport(ReportState& shared);

  // One fragmented file of the pass (PassDisplay::CollectAnalyzedFile).
  void CollectAnalyzedFile(const QString& path);
  // The pass's counters, and the answer preselected from them.
  void ShowAnalysisSummary();
  // The first folder of the tree opened, when the page is first shown after the pass.
  void ExpandFirstFolder();
  // The first page of the file list, after the hand-over that asked for it has returned.
  void ShowAnalysedFileList();
  void FillAnalysedFileList();
  // The start of a pass empties the report; a load still running stops at its next turn.
  void Reset();
  // The window closes: a running load ends and no new one starts.
  void Close();
  // The mode the chosen answer asks for; none for "do not defragment" or no answer.
  std::optional<vornel::common::ProgramMode> ChosenMode() const;

  // The handlers.
  void AnalysisTreeClicked();
  void AnalysisTreeExpanded(QTreeWidgetItem* node);
  void AnalysedListDoubleClicked();
  void PageAnalysedFiles(int column);  // AButton_MOXA_AF_Show, column 0 "<<" to 3 ">>"
  void SelectAnalysisView(int index);  // ComboBox_MOXA_AFSelect

  // ---- Components (names as the window definition gives them) -----------------------------------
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

  // Its collections and state (window thread only).
  PathList AnalyzedPaths;
  PathList AnalyzedExpanded;
  QStringList PageFiles;
  int PageIndex = 0;
  QString ShownFolder;

 private:
  void AddAnalysedRow(const QString& entry);
  bool ListAnalysedFolder(const QString& folder, int load);
  void DrawAnalysisChart(const QString& path);
  void ShowAnalysisView(int index);
  // The loading panel over the list: a load disables the tree and the list, and processes events
  // between rows; a later load, a new pass or the window's close ends it (KeepLoading false).
  int BeginListLoad();
  bool KeepLoading(int load);
  void EndListLoad();

  ReportState& shared_;
  bool closing_ = false;
  int listLoad_ = 0;
  QHash<QString, QTreeWidgetItem*> analysedFolderNodes_;  // case-folded folder -> its node
};
