/*
 * Lets the user set a scheduled defragmentation and stores it in two places: a settings file in
 * the program folder and a task of the system's scheduler. Each show that is not spontaneous loads
 * the edits and the three period boxes, first from today, the current time and weekly, then from
 * the file's first line. OK builds a line of nine bar-separated fields. If the line is new, OK
 * asks before overwriting an existing file, replaces the scheduler task on a side thread, writes
 * the file, and shows any failure at once. SettingsEnvironment supplies the scheduler, the clock
 * and the sleep from outside the dialog.
 */
#include "dialogs/Unit_MOXA_Form_Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSaveFile>
#include <QShowEvent>
#include <QTabWidget>
#include <QThread>
#include <QTimeEdit>
#include <optional>
#include <thread>

#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

using vornel::common::ScheduleRepeat;
using vornel::common::SchedulerFailure;
using vornel::common::SchedulerResult;
using vornel::common::ScheduleStart;

const QString kCaption = QStringLiteral("Velmora Defragmenter");
const QString kSettingsFileName = QStringLiteral("MOXA_Settings.cfg");
// The least number of fields a settings line must have: caption, task name, program path, kind,
// day, month, year, hour and minute, in the order BuildSettingsLine writes them.
constexpr int kFieldCount = 9;
// The system's scheduler is given a moment between removing the old task and adding the new one.
constexpr int kPauseBetweenDeleteAndAddMs = 1000;

// The file's lines (CR LF or LF ended; a last line without an ending counts), in the system's
// 8-bit text; empty when the file is missing. `error` is set when it exists but cannot be read.
QStringList ReadLines(const QString& path, QString* error) {
  QFile file(path);
  // A missing file is not an error: error is left untouched and the list is empty.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return {};
  }
  // Split on LF only, and a trailing CR is chopped below, so CR LF and LF files give the same
  // lines. Example: "a\r\nb\r\n" splits into "a\r", "b\r" and "", the empty last item is dropped,
  // and chopping leaves "a" and "b".
  QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the ending of the last line
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  return lines;
}

// A decimal field of the settings line: digits only, no sign.
std::optional<int> ReadNumber(const QString& field) {
  bool ok = false;
  const int value = field.toInt(&ok);
  // A minus sign makes the value negative and is refused by the range check. A plus sign parses,
  // but the startsWith test refuses it. Example: "07" gives 7, while "+7" and "-7" give nothing.
  if (!ok || value < 0 || field.startsWith(QLatin1Char('+'))) return std::nullopt;
  return value;
}

QCheckBox* AddChoice(const char* name, const QString& text, QWidget* parent, int y) {
  // The period choices are check boxes. They act as one choice only through ChoiceChanged, not
  // through the group box.
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(24, y, 220, 24);
  return box;
}

QString ResultText(const char* what, const SchedulerResult& result) {
  // Example: "removing the task: " followed by the scheduler's message. This text goes only to the
  // log.
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromStdString(result.message));
}

// What the user reads when the scheduled defragmentation could not be set: what happened, in the
// program's words (the scheduler's own message goes to the log), and what to do.
QString ScheduleFailureText(bool serviceUnreachable) {
  const QString what = QStringLiteral("未能设置计划的碎片整理，程序不会在所选时间启动。");
  // Only a ServiceUnreachable failure picks the first explanation; every other failure gets the
  // second.
  const QString why = serviceUnreachable
                          ? QStringLiteral(
                                "本会话的任务计划程序没有运行。请登录到桌面会话（任务计划程序随之启动）后，"
                                "再打开设置并点击确定。")
                          : QStringLiteral("任务计划程序没有接受这个任务。请稍后再打开设置并点击确定。");
  return what + QLatin1Char('\n') + why;
}

// The scheduler's answers to one save.
struct TaskReplacement {
  // deleted is always filled. added is filled only when a period box was checked, so an empty
  // optional means no add was tried.
  SchedulerResult deleted;
  std::optional<SchedulerResult> added;
};

}  // namespace

// The real environment: the running executable's path in native separators, the wall clock, and a
// sleep that blocks the thread it is called on (ReplaceTask calls it on its side thread).
SettingsEnvironment SettingsEnvironment::ForProgram(const QString& programFolder,
                                                    std::shared_ptr<vornel::common::TaskScheduler> scheduler) {
  SettingsEnvironment environment;
  environment.scheduler = std::move(scheduler);
  environment.programPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  environment.programFolder = programFolder;
  environment.now = [] { return QDateTime::currentDateTime(); };
  environment.sleep = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };
  return environment;
}

TForm_MOXA_Settings::TForm_MOXA_Settings(SettingsEnvironment environment, QWidget* parent)
    : QDialog(parent), environment_(std::move(environment)) {
  ProgramPath = environment_.programPath;
  // The settings file lives in the program folder. The task name is fixed, so each save deletes
  // and re-adds the same task rather than adding another.
  SettingsPath = QDir(environment_.programFolder).filePath(kSettingsFileName);
  TaskName = QStringLiteral("MOXA_Defrag");

  Panel_MOXA_Settings_BG =
      SetUpDialogFrame(this, "Form_MOXA_Settings", QStringLiteral("设置"), 465, 490, "Panel_MOXA_Settings_BG");
  QWidget* panel = Panel_MOXA_Settings_BG;
  Image_MOXA_Settings_BG = new WindowBackground(QStringLiteral("Image_MOXA_Settings_BG"),
                                                QStringLiteral(":/pictures/settings_background.svg"), panel);
  JvImageBn_MOXA_Settings_Close =
      AddImageButton("JvImageBn_MOXA_Settings_Close", "button_close.svg", QStringLiteral("关闭"), panel, 425, 10);

  PageControl_MOXA_Settings = new QTabWidget(panel);
  PageControl_MOXA_Settings->setObjectName(QStringLiteral("PageControl_MOXA_Settings"));
  PageControl_MOXA_Settings->setGeometry(20, 62, 425, 318);
  TabSheet_MOXA_SETTINGS_SCH = new QWidget;
  TabSheet_MOXA_SETTINGS_SCH->setObjectName(QStringLiteral("TabSheet_MOXA_SETTINGS_SCH"));
  PageControl_MOXA_Settings->addTab(TabSheet_MOXA_SETTINGS_SCH, QStringLiteral("任务计划"));
  QWidget* tab = TabSheet_MOXA_SETTINGS_SCH;

  auto* intro = new QLabel(QStringLiteral("按所选周期，从开始时间起自动启动 Velmora Defragmenter。"), tab);
  intro->setGeometry(16, 12, 390, 20);
  window_style::MakeNote(intro);

  RzGroupBox1 = new QGroupBox(QStringLiteral("周期"), tab);
  RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
  RzGroupBox1->setGeometry(16, 40, 390, 132);
  RButton_MOXA_Settings_SCH_Daily =
      AddChoice("RButton_MOXA_Settings_SCH_Daily", QStringLiteral("每天"), RzGroupBox1, 28);
  RButton_MOXA_Settings_SCH_Weekly =
      AddChoice("RButton_MOXA_Settings_SCH_Weekly", QStringLiteral("每周（推荐）"), RzGroupBox1, 60);
  RButton_MOXA_Settings_SCH_Monthly =
      AddChoice("RButton_MOXA_Settings_SCH_Monthly", QStringLiteral("每月"), RzGroupBox1, 92);

  Label1 = new QLabel(QStringLiteral("开始于:"), tab);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(16, 196, 70, 28);
  window_style::MakeBody(Label1);
  RDTEdit_MOXA_Settings_SCH_Date = new QDateEdit(tab);
  RDTEdit_MOXA_Settings_SCH_Date->setObjectName(QStringLiteral("RDTEdit_MOXA_Settings_SCH_Date"));
  RDTEdit_MOXA_Settings_SCH_Date->setGeometry(90, 196, 150, 28);
  RDTEdit_MOXA_Settings_SCH_Date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  RDTEdit_MOXA_Settings_SCH_Date->setCalendarPopup(true);
  RDTEdit_MOXA_Settings_SCH_Time = new QTimeEdit(tab);
  RDTEdit_MOXA_Settings_SCH_Time->setObjectName(QStringLiteral("RDTEdit_MOXA_Settings_SCH_Time"));
  RDTEdit_MOXA_Settings_SCH_Time->setGeometry(252, 196, 100, 28);
  RDTEdit_MOXA_Settings_SCH_Time->setDisplayFormat(QStringLiteral("HH:mm"));

  Label_MOXA_Settings_PastStart =
      new QLabel(QStringLiteral("开始时间已经过去：第一次运行将在此后下一个符合所选周期的时间。"), tab);
  Label_MOXA_Settings_PastStart->setObjectName(QStringLiteral("Label_MOXA_Settings_PastStart"));
  Label_MOXA_Settings_PastStart->setGeometry(16, 232, 390, 40);
  Label_MOXA_Settings_PastStart->setWordWrap(true);
  window_style::MakeNote(Label_MOXA_Settings_PastStart);
  // Hidden until ShowWhetherStartIsPast finds the start before the current minute.
  Label_MOXA_Settings_PastStart->hide();
  for (QDateTimeEdit* edit : {static_cast<QDateTimeEdit*>(RDTEdit_MOXA_Settings_SCH_Date),
                              static_cast<QDateTimeEdit*>(RDTEdit_MOXA_Settings_SCH_Time)}) {
    // Any change of the date or the time checks again whether the start is past.
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, &TForm_MOXA_Settings::ShowWhetherStartIsPast);
  }

  Label_MOXA_Settings_Status = new QLabel(panel);
  Label_MOXA_Settings_Status->setObjectName(QStringLiteral("Label_MOXA_Settings_Status"));
  Label_MOXA_Settings_Status->setGeometry(20, 384, 425, 40);
  Label_MOXA_Settings_Status->setWordWrap(true);
  Label_MOXA_Settings_Status->setStyleSheet(QStringLiteral("color: #B91C1C; font-size: 12px;"));

  JvImage_MOXA_Settings_OK =
      AddImageButton("JvImage_MOXA_Settings_OK", "button_ok.svg", QStringLiteral("确定"), panel, 235, 438);
  JvImage_MOXA_Settings_Cancel =
      AddImageButton("JvImage_MOXA_Settings_Cancel", "button_cancel.svg", QStringLiteral("取消"), panel, 345, 438);

  for (QCheckBox* box :
       {RButton_MOXA_Settings_SCH_Daily, RButton_MOXA_Settings_SCH_Weekly, RButton_MOXA_Settings_SCH_Monthly}) {
    // Every toggle runs ChoiceChanged, whether it comes from the user or from setChecked in
    // LoadSettings and ApplySettingsLine.
    connect(box, &QCheckBox::toggled, this, [this, box] { ChoiceChanged(box); });
  }
  connect(JvImage_MOXA_Settings_OK, &QAbstractButton::clicked, this, &TForm_MOXA_Settings::SaveSettings);
  connect(JvImage_MOXA_Settings_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(JvImageBn_MOXA_Settings_Close, &QAbstractButton::clicked, this, &QDialog::reject);
  ShapeToBackground(this, Image_MOXA_Settings_BG);
}

void TForm_MOXA_Settings::showEvent(QShowEvent* event) {
  // The window system's show on a restore from minimised keeps what the user has changed.
  if (!event->spontaneous()) LoadSettings();
  QDialog::showEvent(event);
}

void TForm_MOXA_Settings::LoadSettings() {
  // Defaults first. ApplySettingsLine sets nothing before it has checked every field, so a missing
  // file, an unreadable file or a refused line leaves today, the current time and weekly.
  const QDateTime now = environment_.now();
  RDTEdit_MOXA_Settings_SCH_Date->setDate(now.date());
  RDTEdit_MOXA_Settings_SCH_Time->setTime(now.time());
  RButton_MOXA_Settings_SCH_Daily->setChecked(false);
  RButton_MOXA_Settings_SCH_Weekly->setChecked(true);
  RButton_MOXA_Settings_SCH_Monthly->setChecked(false);

  // The file as it is now; a file deleted since the last showing leaves nothing behind.
  QString readError;
  SettingsLines = ReadLines(SettingsPath, &readError);
  if (!readError.isEmpty()) {
    qWarning("Pro_MOXA: %s cannot be read (%s); the settings window shows the defaults", qPrintable(SettingsPath),
             qPrintable(readError));
  }
  // Only the first line is applied. Any further lines stay in SettingsLines and are written back
  // unchanged on save.
  if (!SettingsLines.isEmpty() && !ApplySettingsLine(SettingsLines.first())) {
    // Saving replaces the line; until then the window shows the defaults.
    qWarning("Pro_MOXA: the first line of %s cannot be read back; the settings window shows the defaults",
             qPrintable(SettingsPath));
  }
  // ShowStatus repeats a failure left by the last save and warns when there is no scheduler.
  ShowStatus();
  ShowWhetherStartIsPast();
}

bool TForm_MOXA_Settings::ApplySettingsLine(const QString& line) {
  const QStringList fields = SplitFields(line, '|');
  // Fields beyond the ninth are ignored; with fewer than nine the line is refused.
  if (fields.size() < kFieldCount) return false;
  const std::optional<int> day = ReadNumber(fields[4]);
  const std::optional<int> month = ReadNumber(fields[5]);
  const std::optional<int> year = ReadNumber(fields[6]);
  const std::optional<int> hour = ReadNumber(fields[7]);
  const std::optional<int> minute = ReadNumber(fields[8]);
  if (!day || !month || !year || !hour || !minute) return false;
  // Example: day 31 with month 2 gives an invalid date, so the whole line is refused and the
  // defaults stay. Hour 24 is refused the same way.
  const QDate date(*year, *month, *day);
  const QTime time(*hour, *minute);
  // The date must also lie within the date edit's own range, so the edit shows exactly the saved
  // date.
  if (!date.isValid() || !time.isValid() || date < RDTEdit_MOXA_Settings_SCH_Date->minimumDate() ||
      date > RDTEdit_MOXA_Settings_SCH_Date->maximumDate()) {
    return false;
  }
  RDTEdit_MOXA_Settings_SCH_Date->setDate(date);
  RDTEdit_MOXA_Settings_SCH_Time->setTime(time);
  // Any other kind, 0 among them, leaves the defaults' weekly box checked.
  switch (ReadNumber(fields[3]).value_or(-1)) {
    // Checking daily or monthly fires ChoiceChanged, which unchecks the default weekly box;
    // checking weekly again changes nothing.
    case kKindDaily:
      RButton_MOXA_Settings_SCH_Daily->setChecked(true);
      break;
    case kKindWeekly:
      RButton_MOXA_Settings_SCH_Weekly->setChecked(true);
      break;
    case kKindMonthly:
      RButton_MOXA_Settings_SCH_Monthly->setChecked(true);
      break;
    default:
      break;
  }
  return true;
}

// The boxes act as one choice once two have been chosen. The box checked last is disabled so it
// cannot be unchecked, and checking another box unchecks and re-enables it. Example: LoadSettings
// checks weekly, which becomes ChosenBox; checking daily then unchecks and enables weekly and
// disables daily.
void TForm_MOXA_Settings::ChoiceChanged(QCheckBox* sender) {
  if (ChosenBox == nullptr) {
    // Until a second box is chosen, the first one can still be unchecked, leaving none checked.
    if (sender->isChecked()) ChosenBox = sender;
    return;
  }
  // Toggles of the chosen box itself change nothing here, such as the setChecked(false) at the
  // start of LoadSettings.
  if (sender == ChosenBox) return;
  QCheckBox* previous = ChosenBox;
  // This setChecked re-enters ChoiceChanged with previous as the sender. ChosenBox still holds
  // previous at that moment, so the inner call returns at once; ChosenBox must be reassigned only
  // afterwards.
  previous->setChecked(false);
  previous->setEnabled(true);
  ChosenBox = sender;
  sender->setEnabled(false);
}

// The first checked box wins. With none checked the line holds kKindNone, and ReplaceTask adds no
// task.
int TForm_MOXA_Settings::CheckedKind() const {
  if (RButton_MOXA_Settings_SCH_Daily->isChecked()) return kKindDaily;
  if (RButton_MOXA_Settings_SCH_Weekly->isChecked()) return kKindWeekly;
  if (RButton_MOXA_Settings_SCH_Monthly->isChecked()) return kKindMonthly;
  return kKindNone;
}

QString TForm_MOXA_Settings::BuildSettingsLine() const {
  const QDate date = RDTEdit_MOXA_Settings_SCH_Date->date();
  const QTime time = RDTEdit_MOXA_Settings_SCH_Time->time();
  // Numbers are written without padding: hour 9 and minute 7 become 9 and 7. ApplySettingsLine
  // reads only fields 3 to 8 back.
  return QStringList{PageControl_MOXA_Settings->tabText(0),
                     TaskName,
                     ProgramPath,
                     QString::number(CheckedKind()),
                     QString::number(date.day()),
                     QString::number(date.month()),
                     QString::number(date.year()),
                     QString::number(time.hour()),
                     QString::number(time.minute())}
      .join(QLatin1Char('|'));
}

void TForm_MOXA_Settings::SaveSettings() {
  const QString line = BuildSettingsLine();
  // A line equal to any line of the file, not only the first, counts as unchanged.
  const bool changed = SettingsLines.isEmpty() || !SettingsLines.contains(line, Qt::CaseInsensitive);
  if (!changed) {
    accept();
    return;
  }
  // SettingsLines changes only once the save is decided, so a save declined here is asked
  // again at the next OK.
  if (QFileInfo::exists(SettingsPath) && !AskToSave()) return;
  // With an empty list the line becomes its only line; otherwise the first line is replaced and
  // the rest are kept.
  if (SettingsLines.isEmpty()) {
    SettingsLines << line;
  } else {
    SettingsLines[0] = line;
  }
  // Cleared first so that only this save's failures are reported. ReplaceTask sets lastFailure_,
  // and WriteSettingsFile appends to it.
  lastFailure_.clear();
  ReplaceTask();
  // The file is written whatever the scheduler answered.
  WriteSettingsFile();
  // A save that did not take is said at once, not only at the next showing.
  if (!lastFailure_.isEmpty()) ReportFailure();
  // Every save that gets this far closes the dialog. lastFailure_ stays set, so ShowStatus shows
  // it again at the next showing.
  accept();
}

void TForm_MOXA_Settings::ReportFailure() {
  QMessageBox box(QMessageBox::Warning, kCaption, lastFailure_, QMessageBox::Ok, this);
  FrameStandardDialog(&box);
  box.exec();
}

bool TForm_MOXA_Settings::AskToSave() {
  QMessageBox box(QMessageBox::Question, kCaption,
                  QStringLiteral("Do you want to save the changes you have made in the settings?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  FrameStandardDialog(&box);
  // Only Yes returns true. No, or closing the box, returns false, and SaveSettings then returns
  // with the dialog still open.
  return box.exec() == QMessageBox::Yes;
}

void TForm_MOXA_Settings::ReplaceTask() {
  vornel::common::TaskScheduler* scheduler = environment_.scheduler.get();
  // Without a scheduler nothing is scheduled and lastFailure_ stays empty; ShowStatus states that
  // there is no scheduler instead.
  if (scheduler == nullptr) {
    qWarning("Pro_MOXA: no scheduler on this system; the settings are saved but start nothing");
    return;
  }
  const std::string taskName = TaskName.toStdString();
  // With no box checked, repeat stays empty: the old task is still deleted, but none is added.
  std::optional<ScheduleRepeat> repeat;
  if (RButton_MOXA_Settings_SCH_Daily->isChecked()) {
    repeat = ScheduleRepeat::Daily;
  } else if (RButton_MOXA_Settings_SCH_Weekly->isChecked()) {
    repeat = ScheduleRepeat::Weekly;
  } else if (RButton_MOXA_Settings_SCH_Monthly->isChecked()) {
    repeat = ScheduleRepeat::Monthly;
  }
  const QDate date = RDTEdit_MOXA_Settings_SCH_Date->date();
  const QTime time = RDTEdit_MOXA_Settings_SCH_Time->time();
  const ScheduleStart start{date.year(), date.month(), date.day(), time.hour(), time.minute()};
  const std::string programPath = QFile::encodeName(ProgramPath).toStdString();

  // The scheduler's calls and the pause between them run on a thread of their own, so the window
  // keeps painting while the system answers; the window waits in a loop of its own meanwhile,
  // taking no input, as the save is not over.
  TaskReplacement outcome;
  QEventLoop wait;
  // The dialog takes no input while the nested loop runs, and it is enabled again only after the
  // thread has been joined.
  setEnabled(false);
  // The lambda captures by reference, so outcome, the locals, scheduler and environment_ must
  // outlive it; the join below makes sure of that.
  std::thread calls([&] {
    outcome.deleted = scheduler->DeleteTask(taskName);
    environment_.sleep(kPauseBetweenDeleteAndAddMs);
    if (repeat) outcome.added = scheduler->AddTask(taskName, programPath, *repeat, start);
    // Queued, so quit runs in wait's loop on the window thread. If the thread finishes before exec
    // starts, the posted quit waits in the queue and ends exec as soon as it runs.
    QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
  });
  wait.exec();
  calls.join();
  setEnabled(true);

  QStringList failures;
  bool unreachable = false;
  if (!outcome.deleted.ok) failures << ResultText("removing the task", outcome.deleted);
  if (outcome.added && !outcome.added->ok) failures << ResultText("adding the task", *outcome.added);
  // Either result being ServiceUnreachable is enough to pick the first explanation for the user.
  for (const SchedulerResult* result : {&outcome.deleted, outcome.added ? &*outcome.added : nullptr}) {
    if (result != nullptr && !result->ok && result->failure == SchedulerFailure::ServiceUnreachable) unreachable = true;
  }
  for (const QString& failure : failures) {
    qWarning("Pro_MOXA: scheduled defragmentation \"%s\": %s", qPrintable(TaskName), qPrintable(failure));
  }
  // lastFailure_ gets the program's own text; the scheduler's messages go only to the log.
  if (!failures.isEmpty()) lastFailure_ = ScheduleFailureText(unreachable);
}

bool TForm_MOXA_Settings::WriteSettingsFile() {
  // Written beside and then moved over the old file, so a failed write leaves the old one whole.
  QSaveFile file(SettingsPath);
  if (file.open(QIODevice::WriteOnly)) {
    // Each line is written in the system's 8-bit text with a CR LF ending, the form ReadLines
    // reads back.
    for (const QString& line : SettingsLines) file.write(line.toLocal8Bit() + "\r\n");
    // commit replaces the old file only when every write succeeded; otherwise the temporary file
    // is discarded.
    if (file.commit()) return true;
  }
  qWarning("Pro_MOXA: the settings could not be written to %s (%s)", qPrintable(SettingsPath),
           qPrintable(file.errorString()));
  const QString failure = QStringLiteral("设置未能写入 %1，请检查该文件夹是否可写。").arg(SettingsPath);
  // Appended after any scheduler failure, so one message box shows both.
  lastFailure_ = lastFailure_.isEmpty() ? failure : lastFailure_ + QLatin1Char('\n') + failure;
  return false;
}

void TForm_MOXA_Settings::ShowWhetherStartIsPast() {
  // The edits show whole minutes: the minute that is running now is not past.
  const QDateTime now = environment_.now();
  // Seconds are dropped. At 10:15:40 this minute is 10:15:00, so a start of 10:15 is not past, but
  // 10:14 is.
  const QDateTime thisMinute(now.date(), QTime(now.time().hour(), now.time().minute()));
  const QDateTime start(RDTEdit_MOXA_Settings_SCH_Date->date(), RDTEdit_MOXA_Settings_SCH_Time->time());
  Label_MOXA_Settings_PastStart->setVisible(start < thisMinute);
}

void TForm_MOXA_Settings::ShowStatus() {
  QStringList status;
  if (!environment_.scheduler) {
    status << QStringLiteral("本系统没有可用的任务计划程序：点击确定会保存设置，但程序不会在所选时间启动。");
  }
  if (!lastFailure_.isEmpty()) status << lastFailure_;
  // The scheduler note and the last save's failure are joined with a space; with neither, the
  // label is hidden.
  Label_MOXA_Settings_Status->setText(status.join(QLatin1Char(' ')));
  Label_MOXA_Settings_Status->setVisible(!status.isEmpty());
}
