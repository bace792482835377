// The report page (step 3): a page list holding the defragmentation report and the analysis
// report; the title above it names the report shown.
#include <QLabel>
#include <QStackedWidget>

#include "Unit_MOXA_Form.h"
#include "common/ProgramMode.h"
#include "widgets/WindowStyle.h"

namespace {

// These are the two titles Label_MOXA_ReportTitle switches between. ShowReportPage picks the
// analysis title only for JSP_MOXA_AnalyseReport.
const QString kDefragReportTitle = QStringLiteral("碎片整理报告");
const QString kAnalyseReportTitle = QStringLiteral("磁盘分析报告");

}  // namespace

// Needs JSP_MOXA_DefragReport to exist already, because the title and the page list become its
// children. Both reports are added to the page list before BuildDMReport fills the defragmentation
// report, and the defragmentation report is shown first.
void TForm_MOXA::BuildReportPage() {
  QWidget* page = JSP_MOXA_DefragReport;
  Label_MOXA_ReportTitle = new QLabel(kDefragReportTitle, page);
  Label_MOXA_ReportTitle->setObjectName(QStringLiteral("Label_MOXA_ReportTitle"));
  Label_MOXA_ReportTitle->setGeometry(18, 4, 730, 24);
  window_style::MakeHeading(Label_MOXA_ReportTitle);

  JPL_MOXA_DefragReport_BG = new QStackedWidget(page);
  JPL_MOXA_DefragReport_BG->setObjectName(QStringLiteral("JPL_MOXA_DefragReport_BG"));
  JPL_MOXA_DefragReport_BG->setGeometry(10, 30, 747, 376);
  JSP_MOXA_DMReport = new QWidget;
  JSP_MOXA_DMReport->setObjectName(QStringLiteral("JSP_MOXA_DMReport"));
  JSP_MOXA_AnalyseReport = new QWidget;
  JSP_MOXA_AnalyseReport->setObjectName(QStringLiteral("JSP_MOXA_AnalyseReport"));
  JPL_MOXA_DefragReport_BG->addWidget(JSP_MOXA_DMReport);
  JPL_MOXA_DefragReport_BG->addWidget(JSP_MOXA_AnalyseReport);
  BuildDMReport();
  ShowReportPage(JSP_MOXA_DMReport);
}

void TForm_MOXA::ShowReportPage(QWidget* report) {
  JPL_MOXA_DefragReport_BG->setCurrentWidget(report);
  // Any other widget, the defragmentation report included, gets the defragmentation title.
  Label_MOXA_ReportTitle->setText(report == JSP_MOXA_AnalyseReport ? kAnalyseReportTitle : kDefragReportTitle);
}

// Moves to step 3 and resets the defragmentation report to its TabSheet_MOXA_OFF tab. It shows the
// analysis report only when the mode is AnalyzeOnly; every other mode shows the defragmentation
// report.
void TForm_MOXA::ShowReport() {
  ShowStep(3);
  PageControl_MOXA_Report->setCurrentWidget(TabSheet_MOXA_OFF);
  ShowReportPage(defragMode_ == vornel::common::ProgramMode::AnalyzeOnly ? JSP_MOXA_AnalyseReport : JSP_MOXA_DMReport);
}
