// The settings window as a user opens it, changes it and presses OK: what it shows from the
// settings file, the line it writes back, the save question, and the calls it makes to a
// recording scheduler (a real scheduler is never touched).
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeEdit>

#include "AppTestSupport.h"
#include "dialogs/Unit_MOXA_Form_Settings.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;
using vornel::common::ScheduleRepeat;
using vornel::common::SchedulerResult;
using vornel::common::ScheduleStart;

namespace {

const QString kProgramPath = QStringLiteral("/opt/Velmora Defragmenter/Pro_MOXA");
const QDateTime kNow(QDate(2026, 12, 9), QTime(18, 5, 42));
const QString kQuestion = QStringLiteral("Do you want to save the changes you have made in the settings?");

// The line the window writes for `kind` at `when` (the program path above).
QString Line(int kind, const QDate& date, int hour, int minute) {
  return QStringLiteral("任务计划|MOXA_Defrag|%1|%2|%3|%4|%5|%6|%7")
      .arg(kProgramPath)
      .arg(kind)
      .arg(date.day())
      .arg(date.month())
      .arg(date.year())
      .arg(hour)
      .arg(minute);
}
const QString kDefaultLine = Line(2, kNow.date(), 18, 5);

// Every call the window makes to the scheduler and to its pause, in order, in one log.
class RecordingScheduler final : public vornel::common::TaskScheduler {
 public:
  explicit RecordingScheduler(QStringList* log) : log_(log) {}
  SchedulerResult deleteResult{true, {}};
  SchedulerResult addResult{true, {}};

  SchedulerResult DeleteTask(const std::string& taskName) override {
    *log_ << QStringLiteral("delete %1").arg(QString::fromStdString(taskName));
    return deleteResult;
  }
  SchedulerResult AddTask(const std::string& taskName, const std::string& programPath, ScheduleRepeat repeat,
                          const ScheduleStart& start) override {
    static const char* const kRepeats[] = {"daily", "weekly", "monthly"};
    *log_ << QStringLiteral("add %1 %2 \"%3\" %4-%5-%6 %7:%8")
                 .arg(QLatin1String(kRepeats[static_cast<int>(repeat)]), QString::fromStdString(taskName),
                      QString::fromStdString(programPath))
                 .arg(start.year)
                 .arg(start.month)
                 .arg(start.day)
                 .arg(start.hour)
                 .arg(start.minute);
    return addResult;
  }

 private:
  QStringList* log_;
};

// How a user answers the save question.
enum class Answer { Yes, No };

}  // namespace

Q_DECLARE_METATYPE(Answer)

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(folder_.isValid());
    QFile::remove(SettingsFile());
    calls_.clear();
    questions_.clear();
    reports_.clear();
    pauseOnWindowThread_ = false;
    scheduler_ = std::make_shared<RecordingScheduler>(&calls_);
    window_ = MakeWindow(scheduler_);
  }
  void cleanup() { window_.reset(); }

  void FirstUseSchedulesWeeklyFromNowWithoutAsking() {
    QVERIFY(PressOk());
    QVERIFY(questions_.isEmpty());
    QCOMPARE(ReadFile(), (kDefaultLine + QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(calls_, (QStringList{QStringLiteral("delete MOXA_Defrag"), QStringLiteral("pause 1000"),
                                  QStringLiteral("add weekly MOXA_Defrag \"%1\" 2026-12-9 18:5").arg(kProgramPath)}));
  }

  // A line equal to one of the file's lines counts as unchanged: OK just closes the window.
  void UnchangedLineMakesNoCall_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("shown");  // what the user makes the window show, as a settings line
    const QString march = Line(3, QDate(2027, 3, 1), 2, 30);
    QTest::newRow("reopened as saved") << QStringList{kDefaultLine, QStringLiteral("other")} << kDefaultLine;
    QTest::newRow("letters differ in case") << QStringList{kDefaultLine.toLower()} << kDefaultLine;
    QTest::newRow("equals a later line") << QStringList{march, kDefaultLine} << kDefaultLine;
  }
  void UnchangedLineMakesNoCall() {
    QFETCH(QStringList, lines);
    QFETCH(QString, shown);
    WriteLines(lines);
    const QByteArray before = ReadFile();
    QVERIFY(PressOk([&] { Show(shown); }));
    QVERIFY(questions_.isEmpty());
    QVERIFY(calls_.isEmpty());
    QCOMPARE(ReadFile(), before);
  }

  // One minute later: the question; Yes replaces the first line and the task and keeps the other
  // lines as they were; No keeps the window open and changes nothing.
  void ChangedLineAsksBeforeSaving_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Yes") << Answer::Yes;
    QTest::newRow("No") << Answer::No;
  }
  void ChangedLineAsksBeforeSaving() {
    QFETCH(Answer, answer);
    const QStringList others = {QString(), QStringLiteral("任务计划|kept|as|it|was"), QStringLiteral("x")};
    WriteLines(QStringList{kDefaultLine} + others);
    const QByteArray before = ReadFile();
    const bool closed = PressOk([&] { window_->RDTEdit_MOXA_Settings_SCH_Time->setTime(QTime(18, 6)); }, answer);
    QCOMPARE(questions_, QStringList{kQuestion});
    if (answer == Answer::No) {
      QVERIFY(!closed);
      QVERIFY(calls_.isEmpty());
      QCOMPARE(ReadFile(), before);
      return;
    }
    QVERIFY(closed);
    QCOMPARE(ReadFile(),
             ((QStringList{Line(2, kNow.date(), 18, 6)} + others).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                 .toUtf8());
    QCOMPARE(calls_, (QStringList{QStringLiteral("delete MOXA_Defrag"), QStringLiteral("pause 1000"),
                                  QStringLiteral("add weekly MOXA_Defrag \"%1\" 2026-12-9 18:6").arg(kProgramPath)}));
  }

  // A settings file without lines: the change is asked about; a No is asked about again at the
  // next OK instead of being taken as saved.
  void DeclinedSaveIsAskedAgain() {
    WriteLines({});
    QVERIFY(!PressOk({}, Answer::No));
    QVERIFY(PressOk({}, Answer::Yes));
    QCOMPARE(questions_, (QStringList{kQuestion, kQuestion}));
    QCOMPARE(ReadFile(), (kDefaultLine + QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(calls_.size(), 3);
  }

  void MonthlyLineIsShown() {
    WriteLines({Line(3, QDate(2027, 3, 1), 2, 30)});
    ShowAndClose([&] {
      QVERIFY(window_->RButton_MOXA_Settings_SCH_Monthly->isChecked());
      QVERIFY(!window_->RButton_MOXA_Settings_SCH_Weekly->isChecked());
      QVERIFY(!window_->RButton_MOXA_Settings_SCH_Daily->isChecked());
      QCOMPARE(window_->RDTEdit_MOXA_Settings_SCH_Date->date(), QDate(2027, 3, 1));
      QCOMPARE(window_->RDTEdit_MOXA_Settings_SCH_Time->time(), QTime(2, 30));
      QCOMPARE(window_->PageControl_MOXA_Settings->tabText(0), QStringLiteral("任务计划"));
      QVERIFY(window_->Label_MOXA_Settings_Status->isHidden());
    });
  }

  // The first box chosen can still be unchecked, which schedules nothing: the task is deleted
  // and none is added.
  void UncheckingTheFirstChosenBoxSchedulesNothing() {
    QVERIFY(PressOk([&] {
      QVERIFY(window_->RButton_MOXA_Settings_SCH_Weekly->isEnabled());
      window_->RButton_MOXA_Settings_SCH_Weekly->click();
      QVERIFY(!window_->RButton_MOXA_Settings_SCH_Weekly->isChecked());
    }));
    QCOMPARE(ReadFile(), (Line(0, kNow.date(), 18, 5) + QStringLiteral("\r\n")).toUtf8());
    QCOMPARE(calls_, (QStringList{QStringLiteral("delete MOXA_Defrag"), QStringLiteral("pause 1000")}));
  }

  // Once a second box is chosen exactly one is checked, and it cannot be unchecked by a click;
  // the next showing's defaults choose the weekly box the same way.
  void ChosenBoxStaysCheckedUntilAnotherIsChosen() {
    QCheckBox* daily = window_->RButton_MOXA_Settings_SCH_Daily;
    QCheckBox* weekly = window_->RButton_MOXA_Settings_SCH_Weekly;
    QCheckBox* monthly = window_->RButton_MOXA_Settings_SCH_Monthly;
    ShowAndClose([&] {
      ClickBox(daily);
      QCOMPARE(States(), QStringLiteral("daily on disabled, weekly off enabled, monthly off enabled"));
      ClickBox(daily);  // disabled: the click changes nothing
      ClickBox(monthly);
      QCOMPARE(States(), QStringLiteral("daily off enabled, weekly off enabled, monthly on disabled"));
      QCOMPARE(window_->ChosenBox, monthly);
    });
    ShowAndClose([&] {
      QCOMPARE(States(), QStringLiteral("daily off enabled, weekly on disabled, monthly off enabled"));
      QCOMPARE(window_->ChosenBox, weekly);
    });
  }

  // A first line that cannot be read back opens with the defaults; saving replaces it.
  void UnreadableLineOpensWithDefaults_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("eight fields") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|1|3|2027|2");
    QTest::newRow("empty fields do not count") << QStringLiteral("任务计划||MOXA_Defrag|/p|3|1|3|2027||2|");
    QTest::newRow("31 February") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|31|2|2027|2|30");
    QTest::newRow("month 13") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|1|13|2027|2|30");
    QTest::newRow("hour 24") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|1|3|2027|24|0");
    QTest::newRow("minute 60") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|1|3|2027|2|60");
    QTest::newRow("letters for the year") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|1|3|MMXXVII|2|30");
    QTest::newRow("negative minute") << QStringLiteral("任务计划|MOXA_Defrag|/p|3|1|3|2027|2|-1");
    QTest::newRow("quoted program path") << QStringLiteral("任务计划|MOXA_Defrag|\"/p|3|1|3|2027|2|30");
    QTest::newRow("empty first line") << QString();
  }
  void UnreadableLineOpensWithDefaults() {
    QFETCH(QString, line);
    WriteLines({line, QStringLiteral("second")});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read back")));
    QVERIFY(PressOk([&] { QCOMPARE(window_->BuildSettingsLine(), kDefaultLine); }, Answer::Yes));
    QCOMPARE(questions_, QStringList{kQuestion});
    QCOMPARE(ReadFile(), (kDefaultLine + QStringLiteral("\r\nsecond\r\n")).toUtf8());
    QCOMPARE(calls_.size(), 3);
  }

  // A failed schedule is said at once, in the user's words (the scheduler's own message goes to
  // the log), and again in the next showing's status line, until a later save succeeds.
  void SchedulerFailureIsReportedAtOnceAndShownNextTime_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("why");
    QTest::newRow("no scheduler running for the session")
        << true
        << QStringLiteral(
               "本会话的任务计划程序没有运行。请登录到桌面会话（任务计划程序随之启动）后，再打开设置并点击确定。");
    QTest::newRow("the task refused") << false
                                      << QStringLiteral("任务计划程序没有接受这个任务。请稍后再打开设置并点击确定。");
  }
  void SchedulerFailureIsReportedAtOnceAndShownNextTime() {
    QFETCH(bool, unreachable);
    QFETCH(QString, why);
    using vornel::common::SchedulerFailure;
    scheduler_->addResult = {false, "no user service manager",
                             unreachable ? SchedulerFailure::ServiceUnreachable : SchedulerFailure::Failed};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("adding the task: no user service manager")));
    QVERIFY(PressOk());
    const QString report = QStringLiteral("未能设置计划的碎片整理，程序不会在所选时间启动。\n") + why;
    QCOMPARE(reports_, QStringList{report});
    QCOMPARE(ReadFile(), (kDefaultLine + QStringLiteral("\r\n")).toUtf8());
    ShowAndClose([&] {
      QVERIFY(window_->Label_MOXA_Settings_Status->isVisible());
      QCOMPARE(window_->Label_MOXA_Settings_Status->text(), report);
    });
    scheduler_->addResult = {true, {}};
    QVERIFY(PressOk([&] { window_->RButton_MOXA_Settings_SCH_Daily->click(); }, Answer::Yes));
    ShowAndClose([&] { QVERIFY(window_->Label_MOXA_Settings_Status->isHidden()); });
  }

  // A start already past is said to run first at the next matching time; the minute running now
  // is not past.
  void StartInThePastIsExplained_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("note");
    QTest::newRow("the default, this minute") << QDateTime(kNow.date(), QTime(18, 5)) << false;
    QTest::newRow("a minute ago") << QDateTime(kNow.date(), QTime(18, 4)) << true;
    QTest::newRow("yesterday, later hour") << QDateTime(kNow.date().addDays(-1), QTime(23, 0)) << true;
    QTest::newRow("tomorrow") << QDateTime(kNow.date().addDays(1), QTime(0, 0)) << false;
  }
  void StartInThePastIsExplained() {
    QFETCH(QDateTime, start);
    QFETCH(bool, note);
    ShowAndClose([&] {
      window_->RDTEdit_MOXA_Settings_SCH_Date->setDate(start.date());
      window_->RDTEdit_MOXA_Settings_SCH_Time->setTime(start.time());
      QCOMPARE(window_->Label_MOXA_Settings_PastStart->isVisible(), note);
      QCOMPARE(window_->Label_MOXA_Settings_PastStart->text(),
               QStringLiteral("开始时间已经过去：第一次运行将在此后下一个符合所选周期的时间。"));
    });
  }

  // The pause between removing and adding the task keeps the window's thread free, so the window
  // never freezes for it; the calls keep their order.
  void PauseRunsOffTheWindowThread() {
    QVERIFY(PressOk());
    QVERIFY(!pauseOnWindowThread_);
    QCOMPARE(calls_.size(), 3);
    QCOMPARE(calls_[1], QStringLiteral("pause 1000"));
    QVERIFY(reports_.isEmpty());
  }

  void NoSchedulerSavesAndSaysSo() {
    window_ = MakeWindow(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no scheduler")));
    QVERIFY(PressOk([&] {
      QVERIFY(window_->Label_MOXA_Settings_Status->isVisible());
      QCOMPARE(window_->Label_MOXA_Settings_Status->text(),
               QStringLiteral("本系统没有可用的任务计划程序：点击确定会保存设置，但程序不会在所选时间启动。"));
    }));
    QCOMPARE(ReadFile(), (kDefaultLine + QStringLiteral("\r\n")).toUtf8());
    QVERIFY(calls_.isEmpty());
  }

  void CancelAndCloseChangeNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Cancel") << QStringLiteral("JvImage_MOXA_Settings_Cancel");
    QTest::newRow("close") << QStringLiteral("JvImageBn_MOXA_Settings_Close");
  }
  void CancelAndCloseChangeNothing() {
    QFETCH(QString, button);
    ShowAndClose([&] { window_->RButton_MOXA_Settings_SCH_Monthly->click(); }, button);
    QVERIFY(!QFile::exists(SettingsFile()));
    QVERIFY(calls_.isEmpty());
  }

  // The main window's settings button opens the window over the program folder, with the
  // scheduler the program was given.
  void SettingsButtonUsesTheProgramsScheduler() {
    window_.reset();
    ProgramServices services;
    services.scheduler = scheduler_;
    TForm_MOXA form(QZ_Exp::Real(), folder_.path(), std::move(services));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool shownModally = false;
    TForm_MOXA_Settings* settings = form.Form_MOXA_Settings;
    QTimer::singleShot(0, settings, [&] {
      shownModally = QApplication::activeModalWidget() == settings;
      Click(settings, "JvImage_MOXA_Settings_OK");
    });
    Click(&form, "JvImageBn_MOXA_Settings");
    QVERIFY(shownModally);
    QCOMPARE(settings->size(), QSize(465, 490));
    QCOMPARE(settings->windowTitle(), QStringLiteral("设置"));
    const QStringList fields = QString::fromUtf8(ReadFile()).trimmed().split(QLatin1Char('|'));
    QCOMPARE(fields.size(), 9);
    QCOMPARE(fields[2], QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    QCOMPARE(fields[3], QStringLiteral("2"));
    QCOMPARE(calls_.size(), 2);  // the real pause is not recorded
    QCOMPARE(calls_[1], QStringLiteral("add weekly MOXA_Defrag \"%1\" %2-%3-%4 %5:%6")
                            .arg(fields[2], fields[6], fields[5], fields[4], fields[7], fields[8]));
  }

 private:
  QString SettingsFile() const { return folder_.filePath(QStringLiteral("MOXA_Settings.cfg")); }

  std::unique_ptr<TForm_MOXA_Settings> MakeWindow(std::shared_ptr<vornel::common::TaskScheduler> scheduler) {
    SettingsEnvironment environment;
    environment.scheduler = std::move(scheduler);
    environment.programPath = kProgramPath;
    environment.programFolder = folder_.path();
    environment.now = [] { return kNow; };
    environment.sleep = [this](int milliseconds) {
      if (QThread::currentThread() == thread()) pauseOnWindowThread_ = true;
      calls_ << QStringLiteral("pause %1").arg(milliseconds);
    };
    return std::make_unique<TForm_MOXA_Settings>(std::move(environment));
  }

  void WriteLines(const QStringList& lines) {
    QFile file(SettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString& line : lines) file.write((line + QStringLiteral("\r\n")).toUtf8());
  }

  QByteArray ReadFile() const {
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Makes the window show what `line` holds, as a user would with the boxes and the edits.
  void Show(const QString& line) {
    const QStringList fields = line.split(QLatin1Char('|'));
    const int kind = fields[3].toInt();
    QCheckBox* boxes[] = {window_->RButton_MOXA_Settings_SCH_Daily, window_->RButton_MOXA_Settings_SCH_Weekly,
                          window_->RButton_MOXA_Settings_SCH_Monthly};
    if (kind >= 1 && !boxes[kind - 1]->isChecked()) boxes[kind - 1]->click();
    window_->RDTEdit_MOXA_Settings_SCH_Date->setDate(QDate(fields[6].toInt(), fields[5].toInt(), fields[4].toInt()));
    window_->RDTEdit_MOXA_Settings_SCH_Time->setTime(QTime(fields[7].toInt(), fields[8].toInt()));
    QCOMPARE(window_->BuildSettingsLine().toLower(), line.toLower());
  }

  // A click on the box's indicator, as a user makes it.
  static void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

  QString States() const {
    QStringList states;
    const std::pair<const char*, QCheckBox*> boxes[] = {{"daily", window_->RButton_MOXA_Settings_SCH_Daily},
                                                        {"weekly", window_->RButton_MOXA_Settings_SCH_Weekly},
                                                        {"monthly", window_->RButton_MOXA_Settings_SCH_Monthly}};
    for (const auto& [name, box] : boxes) {
      states << QStringLiteral("%1 %2 %3")
                    .arg(QLatin1String(name), box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"),
                         box->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    return states.join(QStringLiteral(", "));
  }

  // Opens the window modally, as the settings button does, runs `act` on it and closes it with
  // `button`.
  void ShowAndClose(const std::function<void()>& act,
                    const QString& button = QStringLiteral("JvImage_MOXA_Settings_Cancel")) {
    QTimer::singleShot(0, window_.get(), [&] {
      act();
      Click(window_.get(), qPrintable(button));
    });
    QCOMPARE(window_->exec(), int(QDialog::Rejected));
  }

  // Opens the window modally, runs `act`, presses OK and answers the save question (recording
  // its text after checking its caption, icon and buttons). Returns whether OK closed the window;
  // when it did not, Cancel closes it.
  bool PressOk(const std::function<void()>& act = {}, Answer answer = Answer::Yes) {
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      QCOMPARE(box->windowTitle(), QStringLiteral("Velmora Defragmenter"));
      if (box->standardButtons() == QMessageBox::Ok) {  // a failure reported at once
        reports_ << box->text();
        box->button(QMessageBox::Ok)->click();
        return;
      }
      QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      questions_ << box->text();
      box->button(answer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    poll.start(5);
    bool closed = false;
    QTimer::singleShot(0, window_.get(), [&] {
      if (act) act();
      Click(window_.get(), "JvImage_MOXA_Settings_OK");
      closed = !window_->isVisible();
      if (!closed) Click(window_.get(), "JvImage_MOXA_Settings_Cancel");
    });
    window_->exec();
    return closed;
  }

  QTemporaryDir folder_;
  QStringList calls_;
  QStringList questions_;
  QStringList reports_;               // the failures reported at once, in message boxes
  bool pauseOnWindowThread_ = false;  // the pause of a save ran on the window's thread
  std::shared_ptr<RecordingScheduler> scheduler_;
  std::unique_ptr<TForm_MOXA_Settings> window_;
};

QTEST_MAIN(SettingsTest)
#include "tst_Settings.moc"
