#include "dialogs/Unit_MOXA_Form_Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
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

#include "system/Unit_MOXA_Public_fun.h"
#include "widgets/BorderlessWindow.h"
#include "widgets/ImageButton.h"
#include "widgets/WindowStyle.h"

namespace {

using vornel::common::ScheduleRepeat;
using vornel::common::SchedulerResult;
using vornel::common::ScheduleStart;

const QString kCaption = QStringLiteral("Velmora Defragmenter");
const QString kSettingsFileName = QStringLiteral("MOXA_Settings.cfg");
constexpr int kFieldCount = 9;
// The system's scheduler is given a moment between removing the old task and adding the new one.
constexpr int kPauseBetweenDeleteAndAddMs = 1000;

// The file's lines (CR LF or LF ended; a last line without an ending counts), in the system's
// 8-bit text; empty when the file is missing. `error` is set when it exists but cannot be read.
QStringList ReadLines(const QString& path, QString* error) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return {};
  }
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
  if (!ok || value < 0 || field.startsWith(QLatin1Char('+'))) return std::nullopt;
  return value;
}

QCheckBox* AddChoice(const char* name, const QString& text, QWidget* parent, int y) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(24, y, 220, 24);
  return box;
}

QString ResultText(const char* what, const SchedulerResult& result) {
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromStdString(result.message));
}

}  // namespace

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
  if (!SettingsLines.isEmpty() && !ApplySettingsLine(SettingsLines.first())) {
    // Saving replaces the line; until then the window shows the defaults.
    qWarning("Pro_MOXA: the first line of %s cannot be read back; the settings window shows the defaults",
             qPrintable(SettingsPath));
  }
  ShowStatus();
}

bool TForm_MOXA_Settings::ApplySettingsLine(const QString& line) {
  const QStringList fields = SplitFields(line, '|');
  if (fields.size() < kFieldCount) return false;
  const std::optional<int> day = ReadNumber(fields[4]);
  const std::optional<int> month = ReadNumber(fields[5]);
  const std::optional<int> year = ReadNumber(fields[6]);
  const std::optional<int> hour = ReadNumber(fields[7]);
  const std::optional<int> minute = ReadNumber(fields[8]);
  if (!day || !month || !year || !hour || !minute) return false;
  const QDate date(*year, *month, *day);
  const QTime time(*hour, *minute);
  if (!date.isValid() || !time.isValid() || date < RDTEdit_MOXA_Settings_SCH_Date->minimumDate() ||
      date > RDTEdit_MOXA_Settings_SCH_Date->maximumDate()) {
    return false;
  }
  RDTEdit_MOXA_Settings_SCH_Date->setDate(date);
  RDTEdit_MOXA_Settings_SCH_Time->setTime(time);
  // Any other kind, 0 among them, leaves the defaults' weekly box checked.
  switch (ReadNumber(fields[3]).value_or(-1)) {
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

void TForm_MOXA_Settings::ChoiceChanged(QCheckBox* sender) {
  if (ChosenBox == nullptr) {
    // Until a second box is chosen, the first one can still be unchecked, leaving none checked.
    if (sender->isChecked()) ChosenBox = sender;
    return;
  }
  if (sender == ChosenBox) return;
  QCheckBox* previous = ChosenBox;
  previous->setChecked(false);
  previous->setEnabled(true);
  ChosenBox = sender;
  sender->setEnabled(false);
}

int TForm_MOXA_Settings::CheckedKind() const {
  if (RButton_MOXA_Settings_SCH_Daily->isChecked()) return kKindDaily;
  if (RButton_MOXA_Settings_SCH_Weekly->isChecked()) return kKindWeekly;
  if (RButton_MOXA_Settings_SCH_Monthly->isChecked()) return kKindMonthly;
  return kKindNone;
}

QString TForm_MOXA_Settings::BuildSettingsLine() const {
  const QDate date = RDTEdit_MOXA_Settings_SCH_Date->date();
  const QTime time = RDTEdit_MOXA_Settings_SCH_Time->time();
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
  if (SettingsLines.isEmpty()) {
    SettingsLines << line;
  } else {
    SettingsLines[0] = line;
  }
  lastFailure_.clear();
  ReplaceTask();
  WriteSettingsFile();
  accept();
}

bool TForm_MOXA_Settings::AskToSave() {
  QMessageBox box(QMessageBox::Question, kCaption,
                  QStringLiteral("Do you want to save the changes you have made in the settings?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  FrameStandardDialog(&box);
  return box.exec() == QMessageBox::Yes;
}

void TForm_MOXA_Settings::ReplaceTask() {
  vornel::common::TaskScheduler* scheduler = environment_.scheduler.get();
  if (scheduler == nullptr) {
    qWarning("Pro_MOXA: no scheduler on this system; the settings are saved but start nothing");
    return;
  }
  const std::string taskName = TaskName.toStdString();
  QStringList failures;
  const SchedulerResult deleted = scheduler->DeleteTask(taskName);
  if (!deleted.ok) failures << ResultText("removing the task", deleted);
  environment_.sleep(kPauseBetweenDeleteAndAddMs);

  std::optional<ScheduleRepeat> repeat;
  if (RButton_MOXA_Settings_SCH_Daily->isChecked()) {
    repeat = ScheduleRepeat::Daily;
  } else if (RButton_MOXA_Settings_SCH_Weekly->isChecked()) {
    repeat = ScheduleRepeat::Weekly;
  } else if (RButton_MOXA_Settings_SCH_Monthly->isChecked()) {
    repeat = ScheduleRepeat::Monthly;
  }
  if (repeat) {
    const QDate date = RDTEdit_MOXA_Settings_SCH_Date->date();
    const QTime time = RDTEdit_MOXA_Settings_SCH_Time->time();
    const ScheduleStart start{date.year(), date.month(), date.day(), time.hour(), time.minute()};
    const SchedulerResult added =
        scheduler->AddTask(taskName, QFile::encodeName(ProgramPath).toStdString(), *repeat, start);
    if (!added.ok) failures << ResultText("adding the task", added);
  }
  for (const QString& failure : failures) {
    qWarning("Pro_MOXA: scheduled defragmentation \"%s\": %s", qPrintable(TaskName), qPrintable(failure));
  }
  if (!failures.isEmpty()) {
    lastFailure_ = QStringLiteral("The last save could not set the scheduled defragmentation (%1).")
                       .arg(failures.join(QStringLiteral("; ")));
  }
}

bool TForm_MOXA_Settings::WriteSettingsFile() {
  // Written beside and then moved over the old file, so a failed write leaves the old one whole.
  QSaveFile file(SettingsPath);
  if (file.open(QIODevice::WriteOnly)) {
    for (const QString& line : SettingsLines) file.write(line.toLocal8Bit() + "\r\n");
    if (file.commit()) return true;
  }
  const QString failure =
      QStringLiteral("The settings could not be written to %1 (%2).").arg(SettingsPath, file.errorString());
  qWarning("Pro_MOXA: %s", qPrintable(failure));
  lastFailure_ = lastFailure_.isEmpty() ? failure : lastFailure_ + QLatin1Char(' ') + failure;
  return false;
}

void TForm_MOXA_Settings::ShowStatus() {
  QStringList status;
  if (!environment_.scheduler) {
    status << QStringLiteral(
        "Scheduled defragmentation is not available on this system: OK saves the settings, "
        "but the program is not started at the chosen time.");
  }
  if (!lastFailure_.isEmpty()) status << lastFailure_;
  Label_MOXA_Settings_Status->setText(status.join(QLatin1Char(' ')));
  Label_MOXA_Settings_Status->setVisible(!status.isEmpty());
}
