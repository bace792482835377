// DefragReport: the defragmentation report of the report page. Four tabs: the files combined and
// the files moved forward as the pass's log listed them, their folder tree with each file's
// fragment charts before and after the pass, and the history of the passes as a chart.
#pragma once

#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>

#include "bridge/Unit_Korvalis_FF_ClassMid.h"
#include "bridge/Unit_MOXA_ExpCB_GUI.h"
#include "reports/ReportState.h"
#include "reports/TTreeView_Fileslist.h"

class QChartView;
class QLabel;
class QProgressBar;

class DefragReport final : public QWidget {
  Q_OBJECT
 public:
  // The log's header and rows move the status page's progress bar and file label (`progress`,
  // `fileLabel`); `mid` keeps the history.
  DefragReport(ReportState& shared, TMOXA_ClassMid& mid, QProgressBar* progress, QLabel* fileLabel);

  // The pass's log calls, in log order (PassDisplay::ReceiveDefragLog).
  void ReceiveDefragLog(const QList<DefragLogEntry>& calls);
  void DrawPassStatistics(const vornel::common::HistoryCounts& history);
  void DrawStatistics();
  // The start of a pass empties the report's collections and tree; its end (on the window thread,
  // after the worker's last library call) allows fragment queries and runs waiting expansions.
  void Clear();
  void PassEnded();

  // The handlers.
  void ReportTabChanged(int index);
  void ReportTreeExpanded(QTreeWidgetItem* node);
  void ReportTreeClicked(QTreeWidgetItem* node);

  // ---- Components (names as the window definition gives them) -----------------------------------
  QTabWidget* PageControl_MOXA_Report;
  QWidget* TabSheet_MOXA_OFF;
  QTableWidget* ListView_MOXA_OFF_Report;
  QWidget* TabSheet_MOXA_OFL;
  QTableWidget* ListView_MOXA_OFL_Report;
  QWidget* TabSheet_MOXA_FS;
  QTreeWidget* TreeView_MOXA_DF;
  QChartView* ChartView_MOXA_DB;
  QChartView* ChartView_MOXA_DA;
  QWidget* TabSheet_MOXA_DFS;
  QChartView* ChartView_MOXA_FS;

  // What the report is built from (window thread only).
  PathList ReportPaths;               // each logged folder the first time, then every logged path
  PathList ReportExpanded;            // folders of TreeView_MOXA_DF whose files have been added
  std::int32_t ProgressPosition = 0;  // rows of the report added since the log's header

 private:
  ReportState& shared_;
  TMOXA_ClassMid& mid_;
  QProgressBar* progress_;
  QLabel* fileLabel_;
  QList<QTreeWidgetItem*> waitingExpansions_;
};
