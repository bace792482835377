/*
 * Builds the report step: a title label above a stack that holds the defragmentation report and
 * the analysis report, both built from the page's Shared state. ShowReportPage switches the stack
 * and picks the matching title. PassStarted empties both reports and sets passRunning, and
 * PassEnded clears it.
 */
#include "pages/ReportPage.h"

#include "widgets/WindowStyle.h"

namespace {

const QString kDefragReportTitle = QStringLiteral("碎片整理报告");
const QString kAnalyseReportTitle = QStringLiteral("磁盘分析报告");

}  // namespace

ReportPage::ReportPage(const QZ_Exp& library, TMOXA_ClassMid& mid, QProgressBar* progress, QLabel* fileLabel)
    : Shared(library) {
  setObjectName(QStringLiteral("JSP_MOXA_DefragReport"));
  Label_MOXA_ReportTitle = new QLabel(kDefragReportTitle, this);
  Label_MOXA_ReportTitle->setObjectName(QStringLiteral("Label_MOXA_ReportTitle"));
  Label_MOXA_ReportTitle->setGeometry(18, 4, 730, 24);
  window_style::MakeHeading(Label_MOXA_ReportTitle);

  JPL_MOXA_DefragReport_BG = new QStackedWidget(this);
  JPL_MOXA_DefragReport_BG->setObjectName(QStringLiteral("JPL_MOXA_DefragReport_BG"));
  JPL_MOXA_DefragReport_BG->setGeometry(10, 30, 747, 376);
  JSP_MOXA_DMReport = new DefragReport(Shared, mid, progress, fileLabel);
  JSP_MOXA_AnalyseReport = new AnalysisReport(Shared);
  JPL_MOXA_DefragReport_BG->addWidget(JSP_MOXA_DMReport);
  JPL_MOXA_DefragReport_BG->addWidget(JSP_MOXA_AnalyseReport);
  // The page starts on the defragmentation report, which matches the title the label was created
  // with.
  ShowReportPage(JSP_MOXA_DMReport);
}

void ReportPage::ShowReportPage(QWidget* report) {
  JPL_MOXA_DefragReport_BG->setCurrentWidget(report);
  // Any widget other than the analysis report gets the defragmentation title.
  Label_MOXA_ReportTitle->setText(report == JSP_MOXA_AnalyseReport ? kAnalyseReportTitle : kDefragReportTitle);
}

void ReportPage::PassStarted() {
  JSP_MOXA_DMReport->Clear();
  JSP_MOXA_AnalyseReport->Reset();
  // The reports emptied their charts: a click on the file they showed draws it anew.
  Shared.ShownFile.clear();
  Shared.passRunning = true;
}

void ReportPage::PassEnded() {
  // The flag is cleared before the defragmentation report is told, so anything it reads from
  // Shared during its own PassEnded already sees no pass running.
  Shared.passRunning = false;
  JSP_MOXA_DMReport->PassEnded();
}
