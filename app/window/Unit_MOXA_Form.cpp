/*
 * Builds the main window and carries it from its first showing to its close. The constructor has
 * to keep its order. BuildFrame creates the stacked widget the pages go into. The status page
 * exists before the report page, which takes its progress bar and scan label. The map is bound
 * only once the status page's bitmaps exist. Handlers switch pages through ShowStep, which keeps
 * one step button locked. Questions go through Ask, which records the open box so the end of a
 * pass can dismiss it. Closing stops a running pass and waits for its worker while events keep
 * being processed.
 */
#include "window/Unit_MOXA_Form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QSvgWidget>
#include <QTimer>

#include "bridge/Unit_Thread_Korvalis.h"
#include "dialogs/Unit_MOXA_Form_About.h"
#include "dialogs/Unit_MOXA_Form_DefragMode.h"
#include "dialogs/Unit_MOXA_Form_Settings.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "system/Unit_Func_Wow64.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/Image32.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

const QString kCaption = QStringLiteral("Velmora Defragmenter");

}  // namespace

TForm_MOXA::TForm_MOXA(const QZ_Exp& library, const QString& programFolder, ProgramServices services)
    : library_(library), shutdownWindows_(std::move(services.shutdownWindows)), handOver_(new HandOverQueue(this)) {
  setObjectName(QStringLiteral("Form_MOXA"));
  setWindowTitle(kCaption);
  MakeBorderless(this, 807, 529);

  // The redirection of 32-bit Windows processes stays off for the program's life.
  runsUnderWow64_ = RunsUnderWow64();
  // The prior state goes into oldRedirection_, which closeEvent hands back to
  // Wow64RevertFsRedirection; in a native process neither call is made.
  if (runsUnderWow64_) Wow64DisableFsRedirection(&oldRedirection_);

  BuildFrame();
  JSP_MOXA_DefragMode = new SelectionPage(mid_);
  JSP_MOXA_DefragGird = new StatusPage;
  // Takes the status page's progress bar and scan label, so the status page has to exist first.
  JSP_MOXA_DefragReport =
      new ReportPage(library_, mid_, JSP_MOXA_DefragGird->PBar_MOXA_Defrag, JSP_MOXA_DefragGird->Label_MOXA_ScanFile);
  for (QWidget* page : std::initializer_list<QWidget*>{JSP_MOXA_DefragMode, JSP_MOXA_DefragGird, JSP_MOXA_DefragReport})
    JPL_MOXA->addWidget(page);
  WirePages();

  // Needs the three bitmaps of the status page, hence it comes after the pages are built.
  mid_.BindMap(JSP_MOXA_DefragGird->Image32_Grid, JSP_MOXA_DefragGird->Image32_Cingulum,
               JSP_MOXA_DefragGird->Image32_Grid_Cingulum);
  Label_MOXA_Title->setText(kCaption);
  QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
  // Kept with a trailing slash so file names can be appended directly: "C:/prog" becomes
  // "C:/prog/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  mid_.ProgramFolder = folder;

  // The secondary windows, each created once, in the order the program always used.
  Form_MOXA_SDR = new TForm_MOXA_SDR(library_, this);
  Form_MOXA_About = new TForm_MOXA_About(this);
  Form_MOXA_DefragMode = new TForm_MOXA_DefragMode(this);
  // An empty settingsFolder means the program folder, which already ends in a slash. A named
  // folder gets a slash added, so "D:/cfg" becomes "D:/cfg/".
  Form_MOXA_Settings = new TForm_MOXA_Settings(
      SettingsEnvironment::ForProgram(
          services.settingsFolder.isEmpty() ? folder : services.settingsFolder + QLatin1Char('/'),
          std::move(services.scheduler)),
      this);
  for (QDialog* dialog :
       std::initializer_list<QDialog*>{Form_MOXA_SDR, Form_MOXA_About, Form_MOXA_DefragMode, Form_MOXA_Settings}) {
    // Adds the dialog window type to whatever flags each dialog's own constructor set.
    dialog->setWindowFlag(Qt::Dialog);
  }
  // Runs last, once the background exists; the shape is every pixel its picture covers.
  ShapeToBackground(this, Image_MOXA_Form_BG);
}

TForm_MOXA::~TForm_MOXA() {
  // A window destroyed without a close event still closes its analysis report and waits for a
  // running worker before its members go.
  closing_ = true;
  JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->Close();
  WaitForPass();
}

void TForm_MOXA::BuildFrame() {
  Panel_MOXA_Form_BG = new QWidget(this);
  Panel_MOXA_Form_BG->setObjectName(QStringLiteral("Panel_MOXA_Form_BG"));
  // The same 807 x 529 the constructor gave the window, so the background covers all of it.
  Panel_MOXA_Form_BG->setGeometry(0, 0, 807, 529);
  Image_MOXA_Form_BG = new WindowBackground(QStringLiteral("Image_MOXA_Form_BG"),
                                            QStringLiteral(":/pictures/main_background.svg"), Panel_MOXA_Form_BG);

  Image_MOXA_Logo = new QSvgWidget(QStringLiteral(":/pictures/logo.svg"), Panel_MOXA_Form_BG);
  Image_MOXA_Logo->setObjectName(QStringLiteral("Image_MOXA_Logo"));
  Image_MOXA_Logo->setGeometry(38, 16, 32, 32);
  Label_MOXA_Title = new QLabel(Panel_MOXA_Form_BG);
  Label_MOXA_Title->setObjectName(QStringLiteral("Label_MOXA_Title"));
  Label_MOXA_Title->setGeometry(82, 9, 330, 30);
  window_style::MakeHeaderTitle(Label_MOXA_Title);
  // Replaces the whole style sheet MakeHeaderTitle set, for the larger 24 px title; the
  // translucent background MakeHeaderTitle turned on stays.
  Label_MOXA_Title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 24px; font-weight: bold;"));
  Label_MOXA_Description = new QLabel(QStringLiteral("磁盘碎片整理 · 合并碎片文件，整理文件位置"), Panel_MOXA_Form_BG);
  Label_MOXA_Description->setObjectName(QStringLiteral("Label_MOXA_Description"));
  Label_MOXA_Description->setGeometry(83, 39, 330, 18);
  window_style::MakeHeaderNote(Label_MOXA_Description);
  RzVerStatus_MOXA = new QLabel(Panel_MOXA_Form_BG);
  RzVerStatus_MOXA->setObjectName(QStringLiteral("RzVerStatus_MOXA"));
  RzVerStatus_MOXA->setGeometry(530, 22, 110, 20);
  RzVerStatus_MOXA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Rich text, since showEvent writes the version as two coloured spans.
  RzVerStatus_MOXA->setTextFormat(Qt::RichText);
  for (QWidget* dragHandle :
       std::initializer_list<QWidget*>{Label_MOXA_Title, Label_MOXA_Description, Image_MOXA_Logo}) {
    DragWindowBy(dragHandle);
  }

  JvImageBn_MOXA_About =
      AddImageButton("JvImageBn_MOXA_About", "button_about.svg", QStringLiteral("关于"), Panel_MOXA_Form_BG, 651, 20);
  JvImageBn_MOXA_Settings = AddImageButton("JvImageBn_MOXA_Settings", "button_settings.svg", QStringLiteral("设置"),
                                           Panel_MOXA_Form_BG, 681, 20);
  JvImageBn_MOXA_Form_Min = AddImageButton("JvImageBn_MOXA_Form_Min", "button_min.svg", QStringLiteral("最小化"),
                                           Panel_MOXA_Form_BG, 711, 20);
  JvImageBn_MOXA_Form_Close = AddImageButton("JvImageBn_MOXA_Form_Close", "button_close.svg", QStringLiteral("关闭"),
                                             Panel_MOXA_Form_BG, 741, 20);

  ImgExButton_MOXA_Step_SelVolume = AddImageButton("ImgExButton_MOXA_Step_SelVolume", "step_select.svg",
                                                   QStringLiteral("选择磁盘"), Panel_MOXA_Form_BG, 38, 68);
  ImgExButton_MOXA_Step_DefragStatus = AddImageButton("ImgExButton_MOXA_Step_DefragStatus", "step_status.svg",
                                                      QStringLiteral("整理状态"), Panel_MOXA_Form_BG, 220, 68);
  ImgExButton_MOXA_Step_ViewReport = AddImageButton("ImgExButton_MOXA_Step_ViewReport", "step_report.svg",
                                                    QStringLiteral("查看报告"), Panel_MOXA_Form_BG, 402, 68);

  JPL_MOXA = new QStackedWidget(Panel_MOXA_Form_BG);
  JPL_MOXA->setObjectName(QStringLiteral("JPL_MOXA"));
  JPL_MOXA->setGeometry(20, 116, 767, 408);

  // Steps 1 and 2 only switch the page. Step 3 goes through ShowReport, which also chooses the
  // report for the last pass.
  connect(ImgExButton_MOXA_Step_SelVolume, &QAbstractButton::clicked, this, [this] { ShowStep(1); });
  connect(ImgExButton_MOXA_Step_DefragStatus, &QAbstractButton::clicked, this, [this] { ShowStep(2); });
  connect(ImgExButton_MOXA_Step_ViewReport, &QAbstractButton::clicked, this, &TForm_MOXA::ShowReport);
  // Minimises every shown window of the program, open secondary windows included.
  connect(JvImageBn_MOXA_Form_Min, &QAbstractButton::clicked, this, &MinimizeApplication);
  connect(JvImageBn_MOXA_Form_Close, &QAbstractButton::clicked, this, &TForm_MOXA::CloseButtonClicked);
  connect(JvImageBn_MOXA_About, &QAbstractButton::clicked, this, [this] { Form_MOXA_About->exec(); });
  connect(JvImageBn_MOXA_Settings, &QAbstractButton::clicked, this, [this] { Form_MOXA_Settings->exec(); });
}

// The pages' buttons and lists that lead out of their page: to a pass, its end, the report.
void TForm_MOXA::WirePages() {
  connect(JSP_MOXA_DefragMode->JvImageBn_MOXA_StartDefrag, &QAbstractButton::clicked, this, &TForm_MOXA::StartDefrag);
  // Only raises the flag. It is atomic because the pass's worker reads it; that worker answers the
  // request, or AnswerVolumesLeftOver does once the worker has ended.
  connect(JSP_MOXA_DefragMode, &SelectionPage::VolumesWanted, this, [this] { volumesWanted_ = true; });

  StatusPage* status = JSP_MOXA_DefragGird;
  // A user's click only: the program's own unchecking (stop, close) asks nothing.
  connect(status->RCB_MOXA_TurnOffPC, &QAbstractButton::clicked, this, &TForm_MOXA::TurnOffPCClicked);
  // The tick receives the steady-clock time now, so ElapsedTimerTick itself can be driven with
  // chosen times.
  connect(status->Timer_MOXA_ElapsedTime, &QTimer::timeout, this, [this] { ElapsedTimerTick(SteadyNowMs()); });
  connect(status->JvImageBn_MOXA_StopDefrag, &QAbstractButton::clicked, this, &TForm_MOXA::StopDefrag);
  connect(status->Label_MOXA_ViewReport, &QLabel::linkActivated, this, &TForm_MOXA::ShowReport);

  connect(JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->JvImageBn_MOXA_SAR_Defrag, &QAbstractButton::clicked, this,
          &TForm_MOXA::DefragFromAnalysis);
}

void TForm_MOXA::ShowStep(int step) {
  QWidget* pages[] = {JSP_MOXA_DefragMode, JSP_MOXA_DefragGird, JSP_MOXA_DefragReport};
  ImageButton* buttons[] = {ImgExButton_MOXA_Step_SelVolume, ImgExButton_MOXA_Step_DefragStatus,
                            ImgExButton_MOXA_Step_ViewReport};
  // Steps outside 1 to 3 change nothing. Step 2 shows pages[1], locks only the status button and
  // unlocks the other two, so at most one step button shows the pressed look.
  if (step < 1 || step > 3) return;
  JPL_MOXA->setCurrentWidget(pages[step - 1]);
  for (int i = 0; i < 3; ++i) buttons[i]->SetLocked(i == step - 1);
}

void TForm_MOXA::ShowReport() {
  ShowStep(3);
  ReportPage* report = JSP_MOXA_DefragReport;
  // Each showing starts the defragmentation report on its TabSheet_MOXA_OFF tab, whichever tab was
  // open before.
  report->JSP_MOXA_DMReport->PageControl_MOXA_Report->setCurrentWidget(report->JSP_MOXA_DMReport->TabSheet_MOXA_OFF);
  // Only an analysis-only pass opens the analysis report; every other mode, including the default
  // Fast, opens the defragmentation report.
  if (defragMode_ == vornel::common::ProgramMode::AnalyzeOnly) {
    report->ShowReportPage(report->JSP_MOXA_AnalyseReport);
  } else {
    report->ShowReportPage(report->JSP_MOXA_DMReport);
  }
}

void TForm_MOXA::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring from minimised shows the window again: the start-up work runs once, or each restore
  // would list every volume again and query the drives while a pass changes them.
  if (startedUp_) return;
  startedUp_ = true;
  AnalysisReport* analysis = JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport;
  // The analysis file-list panel stays hidden and its index reads 0/0 until a pass fills them.
  analysis->Panel_MOXA_AF_FL_BG->hide();
  analysis->Label_MOXA_AF_IndexShow->setText(QStringLiteral("0/0"));
  JSP_MOXA_DefragMode->ShowFirstState();
  ShowStep(1);
  // The field label of the version: aqua for a 32-bit process on 64-bit Windows, else white.
  const QString fieldColour = runsUnderWow64_ ? QStringLiteral("#00FFFF") : QStringLiteral("#FFFFFF");
  RzVerStatus_MOXA->setText(QStringLiteral("<span style='color:%1'>版本</span> <span style='color:#94A3B8'>%2</span>")
                                .arg(fieldColour, QStringLiteral(PRO_MOXA_VERSION)));
  JSP_MOXA_DefragMode->FillVolumeList();
  // After the window is up, so that the message stands over it.
  if (!imagesNotMounted_.isEmpty()) {
    // The list is read when the queued call runs, one refusal per line under the heading.
    QTimer::singleShot(0, this, [this] {
      Inform(QStringLiteral("drives 文件夹中的以下磁盘映像未能加载，因此未在列表中显示：\n\n") +
             imagesNotMounted_.join(QLatin1Char('\n')));
    });
  }
  // The window itself takes the keyboard at activation, so no list shows a focus frame round its
  // first row before the user has touched it; Tab still reaches every control.
  setFocus(Qt::OtherFocusReason);
}

void TForm_MOXA::TellImagesNotMounted(const std::vector<std::string>& refusals) {
  // Appends, so several calls before the first showing add up; fromStdString reads each refusal as
  // UTF-8.
  for (const std::string& refusal : refusals) imagesNotMounted_ << QString::fromStdString(refusal);
}

void TForm_MOXA::Inform(const QString& text) {
  // exec blocks in a local event loop until the user answers, so Inform returns only after the box
  // has closed.
  QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok, this);
  FrameStandardDialog(&box);
  box.exec();
}

bool TForm_MOXA::Ask(const QString& text) {
  QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No, this);
  FrameStandardDialog(&box);
  // Recorded only while exec runs, so DismissOpenQuestion can end the box with No, and Ask then
  // returns false.
  openQuestion_ = &box;
  const bool yes = box.exec() == QMessageBox::Yes;
  // Cleared after the answer, so a later dismissal finds no box; the QPointer would also turn null
  // when the box is destroyed.
  openQuestion_ = nullptr;
  return yes;
}

void TForm_MOXA::DismissOpenQuestion() {
  // Outside Ask's exec the pointer is null and nothing happens.
  if (openQuestion_) openQuestion_->done(QMessageBox::No);
}

void TForm_MOXA::CloseButtonClicked() {
  // After the pass the window closes without a question.
  if (mid_.Busy && !Ask(QStringLiteral("程序正进行磁盘卷碎片整理。确定要退出Velmora Defragmenter吗？") +
                        QString(25, QLatin1Char(' ')))) {
    return;
  }
  close();
}

void TForm_MOXA::closeEvent(QCloseEvent* event) {
  // A running pass is stopped, and the window waits for its worker before anything the worker
  // uses goes away; the summary dialog is not shown for it.
  closing_ = true;
  JSP_MOXA_DefragReport->JSP_MOXA_AnalyseReport->Close();
  if (mid_.Busy) {
    // Unchecked before the stop, so the box no longer reads checked when the pass ends. setChecked
    // does not emit clicked, so no power-off question opens.
    JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->setChecked(false);
    // The QPointer is null once the worker object is gone, hence the check.
    if (worker_) worker_->Stop();
  }
  // Waits even when no pass is busy, for a worker that is still finishing.
  WaitForPass();
  JSP_MOXA_DefragGird->Timer_MOXA_ElapsedTime->stop();
  // Restored only after the worker has ended, and only if the constructor turned redirection off.
  if (runsUnderWow64_) Wow64RevertFsRedirection(oldRedirection_);
  // Always accepted: the question about a running pass belongs to the close button alone.
  event->accept();
}

void TForm_MOXA::WaitForPass() {
  // The worker hands texts over with blocking calls, so the window keeps processing events
  // while it waits, or the two would wait for each other.
  while (worker_ && !worker_->Ended()) {
    // Each round gives the event loop up to 20 ms, which answers the worker's pending hand-over,
    // then waits up to 5 ms for the thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Rechecked because the events just processed may have deleted the worker, leaving the
    // QPointer null.
    if (worker_) worker_->wait(5);
  }
  // After the loop, waits without a time limit for the thread itself to finish.
  if (worker_) worker_->wait();
}
