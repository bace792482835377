// Switching the computer off after a pass: the box's question, the passes that never switch it
// off, and the end of a defragmentation pass calling the shutdown routine instead of showing the
// summary, after the history, the statistics and the labels. The routine is always a recording
// stand-in: no test asks the system to power off.
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <cstring>
#include <thread>

#include "AppTestSupport.h"
#include "bridge/Unit_Korvalis_FF_ClassMid.h"
#include "bridge/Unit_MOXA_ExpCB_GUI.h"
#include "dialogs/Unit_MOXA_Form_SimpleReport.h"
#include "system/Unit_MOXA_Public_fun.h"
#include "tests/support/PrivateSystemBus.h"
#include "widgets/HandOver.h"
#include "window/Unit_MOXA_Form.h"

using app_test::Click;
using app_test::ModalAnswerer;
using app_test::PassGate;

namespace {

const QString kPowerOffQuestion = QStringLiteral("你确定要碎片整理后关机吗？") + QString(30, QLatin1Char(' '));
const QString kDefragDoneText = QStringLiteral("碎片整理完成.") + QString(13, QLatin1Char(' '));
const QString kDefragStoppedText = QStringLiteral("碎片整理已停止.") + QString(13, QLatin1Char(' '));
const QString kAnalyzeDoneText = QStringLiteral("分析完成.") + QString(10, QLatin1Char(' '));

// The steps of the end of a pass, from whichever thread they run on, in order.
struct StepLog {
  std::mutex mutex;
  QStringList steps;
  void Add(const QString& step) {
    std::lock_guard lock(mutex);
    steps << step;
  }
  QStringList Take() {
    std::lock_guard lock(mutex);
    return std::exchange(steps, {});
  }
};
StepLog& Steps() {
  static StepLog log;
  return log;
}

// The library's summary line of the pass, recorded as the history step.
const QZ_Exp& HistoryRecordingLibrary() {
  static const QZ_Exp table = [] {
    QZ_Exp t = QZ_Exp::Real();
    t.MOXA_GetDefrag_InfoLog = [](char* buffer) {
      Steps().Add(QStringLiteral("history line"));
      const char line[] = "2026-12-09 18:05|E:|10|2|1|5|3|4";
      std::memcpy(buffer, line, sizeof line - 1);
      return 1;
    };
    return t;
  }();
  return table;
}

// A display that records which of its steps the end of the pass runs.
class RecordingDisplay final : public PassDisplay {
 public:
  bool powerOffBox = false;
  vornel::common::HistoryCounts history;  // what the statistics were drawn from
  void ShowScanFile(const QString&) override {}
  void ShowScannedCount(qint64) override {}
  void ShowAnalyzedCount(qint64) override {}
  void ShowMoveAnnouncement(const QString&) override {}
  void ShowMoveLabels(qint64, qint64, qint64, qint64) override {}
  void ShowFinalCounts(qint64, qint64) override {}
  void ApplyProgress(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void StopElapsedTimer() override { Steps().Add(QStringLiteral("timer stopped")); }
  void ShowPassEnd(const QString& label) override { Steps().Add(QStringLiteral("labels ") + label.trimmed()); }
  void ReceiveDefragLog(const QList<DefragLogEntry>&) override {}
  void DrawPassStatistics(const vornel::common::HistoryCounts& counts) override {
    Steps().Add(QStringLiteral("statistics"));
    history = counts;
  }
  void CollectAnalyzedFile(const QString&) override {}
  void ShowAnalysisSummary() override { Steps().Add(QStringLiteral("analysis summary")); }
  void ShowAnalysisPage() override {}
  void ShowAnalysedFileList() override {}
  void ShowSummary(const PassEnding& ending) override {
    Steps().Add(ending.stopped ? QStringLiteral("summary of a stopped pass") : QStringLiteral("summary"));
    if (!ending.powerOffFailure.isEmpty()) Steps().Add(QStringLiteral("with ") + ending.powerOffFailure);
  }
  bool PowerOffRequested() override {
    Steps().Add(QStringLiteral("box read"));
    return powerOffBox;
  }
  void ShowVolumes(const QList<VolumeFound>&) override {}
};

// What the shutdown routine would do: nothing, recorded.
enum class Routine { None, Accepts, Refuses, Unreachable };

const QString kRefusedLine = QStringLiteral("未能关闭计算机：系统拒绝了关机请求，当前用户可能没有关机的权限。");
const QString kUnreachableLine = QStringLiteral("未能关闭计算机：系统的电源管理服务没有响应。");

// The pass's mode from the mode dialog, and the summary closed with OK (its heading noted in
// *summaries).
std::function<void(QWidget*)> ChooseThenCloseSummary(const char* mode, QStringList* summaries) {
  return [mode, summaries](QWidget* window) {
    if (auto* summary = qobject_cast<TForm_MOXA_SDR*>(window)) {
      *summaries << summary->Label2->text();
      if (summary->Label_MOXA_SDR_PowerOff->isVisible()) *summaries << summary->Label_MOXA_SDR_PowerOff->text();
      Click(window, "JvImageBn_MOXA_SDR_OK");
      return;
    }
    if (std::strcmp(mode, "JvImage_MOXA_DM_Analyze") != 0) Click(window, "JvImage_MOXA_DM");
    Click(window, mode);
  };
}

}  // namespace

Q_DECLARE_METATYPE(Routine)

class PowerOffTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    app_test::ResetEngineAndDrives();
    Steps().Take();
    volume_ = app_test::MountFragmentedVolume("E:", 20, 20);
    QVERIFY(folder_.isValid());
    QFile::remove(folder_.filePath(QStringLiteral("VLD_INFO.data")));
    ProgramServices services;
    services.shutdownWindows = [this](std::uint8_t kind) {
      Steps().Add(QStringLiteral("shutdown %1").arg(kind));
      RecordScreenAtShutdown();
      return vornel::common::PowerRequestResult{routineAccepts_, "refused"};
    };
    form_ = std::make_unique<TForm_MOXA>(QZ_Exp::Real(), folder_.path(), std::move(services));
    windowThread_ = new HandOverQueue(form_.get());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    app_test::ResetEngineAndDrives();
  }

  void CheckingTheBoxAsks_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes keeps it checked") << true;
    QTest::newRow("No unchecks it") << false;
  }
  void CheckingTheBoxAsks() {
    QFETCH(bool, yes);
    const QMessageBox::StandardButton answer = yes ? QMessageBox::Yes : QMessageBox::No;
    QStringList questions;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      QCOMPARE(box->windowTitle(), QStringLiteral("Velmora Defragmenter"));
      QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      questions << box->text();
      box->button(answer)->click();
    });
    poll.start(5);
    form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->click();
    QCOMPARE(questions, QStringList{kPowerOffQuestion});
    QCOMPARE(form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked(), yes);
    // Unchecking needs no confirmation.
    if (yes) {
      form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->click();
      QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());
      QCOMPARE(questions.size(), 1);
    }
  }

  // The end of a defragmentation pass, step by step: the routine instead of the summary when the
  // box is checked, whatever the routine answers.
  void EndOfPassSteps_data() {
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<Routine>("routine");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QStringList>("last");
    const QString summary = QStringLiteral("summary");
    const QString shutdown = QStringLiteral("shutdown 1");
    QTest::newRow("box unchecked") << false << Routine::Accepts << false << QStringList{summary};
    QTest::newRow("box checked") << true << Routine::Accepts << false << QStringList{shutdown};
    // A request not taken is never silent: the summary follows, with the reason.
    QTest::newRow("system refuses") << true << Routine::Refuses << false
                                    << QStringList{shutdown, summary, QStringLiteral("with ") + kRefusedLine};
    QTest::newRow("nobody answers") << true << Routine::Unreachable << false
                                    << QStringList{shutdown, summary, QStringLiteral("with ") + kUnreachableLine};
    QTest::newRow("no routine") << true << Routine::None << false
                                << QStringList{summary,
                                               QStringLiteral("with 未能关闭计算机：此版本的程序不能关闭计算机。")};
    // A stop unchecks the box; the end says stopped, never finished.
    QTest::newRow("stopped") << false << Routine::Accepts << true
                             << QStringList{QStringLiteral("summary of a stopped pass")};
  }
  void EndOfPassSteps() {
    QFETCH(bool, boxChecked);
    QFETCH(Routine, routine);
    QFETCH(bool, stopped);
    QFETCH(QStringList, last);
    form_.reset();
    HandOverQueue window(nullptr);
    RecordingDisplay display;
    display.powerOffBox = boxChecked;
    TMOXA_ClassMid mid;
    mid.ProgramFolder = folder_.path() + QLatin1Char('/');
    mid.Busy = true;
    ReceiverContext pass;
    pass.window = &window;
    pass.display = &display;
    pass.mid = &mid;
    pass.library = &HistoryRecordingLibrary();
    pass.stopRequested = stopped;
    if (routine != Routine::None) {
      pass.shutdownWindows = [routine](std::uint8_t kind) {
        Steps().Add(QStringLiteral("shutdown %1").arg(kind));
        using vornel::common::PowerRefusal;
        return vornel::common::PowerRequestResult{
            routine == Routine::Accepts,
            {},
            routine == Routine::Unreachable ? PowerRefusal::ServiceUnreachable : PowerRefusal::Refused};
      };
    } else {
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot switch the computer off")));
    }
    // On a worker, as a pass ends; the window thread serves its hand-overs meanwhile.
    std::atomic<bool> ended{false};
    std::thread worker([&] {
      ReceiverScope scope(&pass);
      moxa_cb::DefragDoneCB();
      ended = true;
    });
    QTRY_VERIFY(ended.load());
    worker.join();

    QStringList expected = {QStringLiteral("timer stopped"), QStringLiteral("history line"),
                            QStringLiteral("statistics"),
                            QStringLiteral("labels ") + (stopped ? kDefragStoppedText : kDefragDoneText).trimmed(),
                            QStringLiteral("box read")};
    expected << last;
    QCOMPARE(Steps().Take(), expected);
    QVERIFY(!mid.Busy);
    // The statistics were drawn from the history with the new line.
    QCOMPARE(display.history.defragmented, std::vector<std::string>{"3"});
  }

  // Through the window: the worker calls the routine with kind 1 once the history line, the
  // statistics and the end labels are there, and no summary is shown.
  void CheckedBoxSwitchesOffInsteadOfTheSummary() {
    QStringList summaries;
    ModalAnswerer answer(ChooseThenCloseSummary("JvImageBn_MOXA_DepthDM", &summaries));
    form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->click();  // the question is answered Yes
    QCOMPARE(answer.messages, QStringList{kPowerOffQuestion});
    StartOnCheckedVolume();
    WaitForPassEnd();
    QCOMPARE(Steps().Take(), (QStringList{QStringLiteral("shutdown 1")}));
    QVERIFY(summaries.isEmpty());
    QVERIFY(!onWindowThreadAtShutdown_);
    QCOMPARE(historyLinesAtShutdown_, 1);
    QCOMPARE(screenAtShutdown_, (QStringList{kDefragDoneText, QStringLiteral("0"),
                                             QStringLiteral("已用时间:") + QString(5, QLatin1Char(' '))}));
    QVERIFY(form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());  // the box keeps its state
  }

  // Through the window, the system refusing: the summary says so in one line, and the box is
  // unchecked so that the next pass asks again.
  void RefusedPowerOffShowsTheSummaryAndUnchecksTheBox() {
    routineAccepts_ = false;
    QStringList summaries;
    ModalAnswerer answer(ChooseThenCloseSummary("JvImageBn_MOXA_DepthDM", &summaries));
    form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->click();  // Yes
    StartOnCheckedVolume();
    WaitForPassEnd();
    QCOMPARE(Steps().Take(), (QStringList{QStringLiteral("shutdown 1")}));
    QTRY_COMPARE(summaries, (QStringList{QStringLiteral("碎片整理完成。"), kRefusedLine}));
    QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());
  }

  // Passes that never switch off: a confirmed stop unchecks the box, an analysis disables it.
  void StoppedOrAnalysisPassNeverSwitchesOff_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QStringList>("expectedSummaries");
    QTest::addColumn<QString>("endLabel");
    QTest::newRow("stopped") << QStringLiteral("JvImageBn_MOXA_DepthDM") << true
                             << QStringList{QStringLiteral("碎片整理已停止。")} << kDefragStoppedText;
    QTest::newRow("analysis only") << QStringLiteral("JvImage_MOXA_DM_Analyze") << false << QStringList{}
                                   << kAnalyzeDoneText;
  }
  void StoppedOrAnalysisPassNeverSwitchesOff() {
    QFETCH(QString, mode);
    QFETCH(bool, stop);
    QFETCH(QStringList, expectedSummaries);
    QFETCH(QString, endLabel);
    const QByteArray modeName = mode.toLatin1();
    QStringList summaries;
    ModalAnswerer answer(ChooseThenCloseSummary(modeName.constData(), &summaries));
    form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->click();  // Yes
    QVERIFY(form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());
    PassGate gate;
    StartOnCheckedVolume();
    QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
    if (stop) {
      QVERIFY(form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isEnabled());
      Click(form_.get(), "JvImageBn_MOXA_StopDefrag");  // Yes
      QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());
    } else {
      QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isEnabled());
    }
    gate.Open();
    WaitForPassEnd();
    QVERIFY(Steps().Take().isEmpty());
    QCOMPARE(summaries, expectedSummaries);
    QCOMPARE(form_->JSP_MOXA_DefragGird->Label_MOXA_ScanFile->text(), endLabel);
  }

  // The box checked while the pass ends, its question still open: not confirmed, so the end
  // answers it No, the box ends unchecked and the summary is shown.
  void QuestionOpenAtThePassEndIsAnsweredNo() {
    QStringList summaries;
    PassGate gate;
    QStringList questions;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (questions.isEmpty()) {
          questions << box->text();
          gate.Open();  // left open while the pass runs to its end
        }
        return;
      }
      ChooseThenCloseSummary("JvImageBn_MOXA_DepthDM", &summaries)(modal);
    });
    poll.start(5);
    StartOnCheckedVolume();
    QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
    form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->click();  // returns when the pass's end has answered it
    WaitForPassEnd();
    QCOMPARE(questions, QStringList{kPowerOffQuestion});
    QVERIFY(!form_->JSP_MOXA_DefragGird->RCB_MOXA_TurnOffPC->isChecked());
    QVERIFY(Steps().Take().isEmpty());
    QCOMPARE(summaries, QStringList{QStringLiteral("碎片整理完成。")});
  }

  // The routine itself, on a private bus whose logind stand-in records what it is asked; the test
  // stops at once unless the system bus address names that private bus.
  void ShutdownWindowsAsksLogind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("recorded");
    const QString manager = QStringLiteral("/org/freedesktop/login1 org.freedesktop.login1.Manager.");
    QTest::newRow("1 powers off") << 1 << false << true << manager + QStringLiteral("PowerOff false\n");
    QTest::newRow("0 halts") << 0 << false << true << manager + QStringLiteral("Halt false\n");
    QTest::newRow("2 reboots") << 2 << false << true << manager + QStringLiteral("Reboot false\n");
    QTest::newRow("3 ends the session")
        << 3 << false << true
        << QStringLiteral("/org/freedesktop/login1/session/auto org.freedesktop.login1.Session.Terminate\n");
    QTest::newRow("refused") << 1 << true << false << manager + QStringLiteral("PowerOff false\n");
    QTest::newRow("unknown kind") << 4 << false << false << QString();
  }
  void ShutdownWindowsAsksLogind() {
    QFETCH(int, kind);
    QFETCH(bool, refuse);
    QFETCH(bool, accepted);
    QFETCH(QString, recorded);
    QTemporaryDir busFolder;
    QVERIFY(busFolder.isValid());
    vornel::testing::PrivateSystemBus bus(busFolder.path().toStdString());
    if (!bus.IsTheSystemBus()) std::abort();  // never let a request reach the machine's own logind
    QVERIFY(bus.StartLogind(refuse));
    if (!accepted) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("computer")));
    QCOMPARE(ShutdownWindows(static_cast<std::uint8_t>(kind)).accepted, accepted);
    QCOMPARE(QString::fromStdString(bus.RecordedCalls()), recorded);
  }

 private:
  void StartOnCheckedVolume() {
    form_->ShowStep(1);
    form_->JSP_MOXA_DefragMode->RzListView_MOXA_Volume->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Click(form_.get(), "JvImageBn_MOXA_StartDefrag");
  }

  void WaitForPassEnd() {
    QTRY_VERIFY_WITH_TIMEOUT(!form_->Mid().Busy && (!form_->Worker() || form_->Worker()->Ended()), 60000);
  }

  // Called by the stand-in routine: what the user sees at that moment, read on the window thread.
  void RecordScreenAtShutdown() {
    onWindowThreadAtShutdown_ = QThread::currentThread() == form_->thread();
    QFile history(folder_.filePath(QStringLiteral("VLD_INFO.data")));
    historyLinesAtShutdown_ = history.open(QIODevice::ReadOnly) ? int(history.readAll().count("\r\n")) : -1;
    // The program's own hand-over, which thread checkers can follow.
    windowThread_->Run([this] {
      screenAtShutdown_ = QStringList{form_->JSP_MOXA_DefragGird->Label_MOXA_ScanFile->text(),
                                      QString::number(form_->JSP_MOXA_DefragGird->PBar_MOXA_Defrag->value()),
                                      form_->JSP_MOXA_DefragGird->Label_MOXA_ElapsedTime->text()};
    });
  }

  QTemporaryDir folder_;
  std::shared_ptr<vornel::MemoryVolume> volume_;
  std::unique_ptr<TForm_MOXA> form_;
  HandOverQueue* windowThread_ = nullptr;  // owned by form_
  bool routineAccepts_ = true;             // what the window's shutdown routine answers
  bool onWindowThreadAtShutdown_ = true;
  int historyLinesAtShutdown_ = -1;
  QStringList screenAtShutdown_;
};

QTEST_MAIN(PowerOffTest)
#include "tst_PowerOff.moc"
