// ReportPage: step 3 of the main window: a page list holding the defragmentation report and the
// analysis report, and the title above it that names the report shown. The page owns what the two
// reports share (ReportState) and tells them when a pass starts and ends.
#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <QWidget>

#include "bridge/Unit_QZ_Exp.h"
#include "reports/AnalysisReport.h"
#include "reports/DefragReport.h"
#include "reports/ReportState.h"

class ReportPage final : public QWidget {
  Q_OBJECT
 public:
  // The defragmentation report's log moves the status page's `progress` bar and `fileLabel`.
  ReportPage(const QZ_Exp& library, TMOXA_ClassMid& mid, QProgressBar* progress, QLabel* fileLabel);

  // One of the two reports (JSP_MOXA_DMReport, JSP_MOXA_AnalyseReport), with its title.
  void ShowReportPage(QWidget* report);
  // A pass starts: both reports are emptied and wait for its end before any fragment query.
  void PassStarted();
  // The pass has ended (after the worker's last library call).
  void PassEnded();
  bool PassRunning() const { return Shared.passRunning; }

  ReportState Shared;

  // ---- Components (names as the window definition gives them) -----------------------------------
  QLabel* Label_MOXA_ReportTitle;
  QStackedWidget* JPL_MOXA_DefragReport_BG;
  DefragReport* JSP_MOXA_DMReport;
  AnalysisReport* JSP_MOXA_AnalyseReport;
};
